#pragma once
#include <cstddef>
#include <cstdint>

#include "vornel/lpc_synth.h"
#include "vornel/scratch_allocator.h"

namespace vornel {

inline constexpr int kLpcMaxFrames = 1024;
inline constexpr int kLpcMaxWords = 31;

// The words of one coded bank, decoded into scratch memory.
class LinearPredictiveWordBank {
 public:
  void Init(ScratchAllocator* allocator);
  void Reset();
  // Decodes bank `bank` of the built-in list unless it is loaded already or
  // out of range; returns whether the loaded bank changed.
  bool Load(int bank);
  // Decodes a bank from bytes. A bank that breaks the limits or whose words
  // do not tile it exactly loads nothing and leaves the loaded one in place.
  bool Load(const uint8_t* data, size_t size);

  int loaded() const { return loaded_; }
  int frame_count() const { return frame_count_; }
  int word_count() const { return word_count_; }
  int word_start(int word) const { return word_start_[word]; }
  const LpcFrame& frame(int i) const { return frames_[i]; }

 private:
  int loaded_ = -1;
  int frame_count_ = 0;
  int word_count_ = 0;
  int32_t* word_start_ = nullptr;  // kLpcMaxWords + 1 entries
  LpcFrame* frames_ = nullptr;     // kLpcMaxFrames entries
};

}  // namespace vornel
