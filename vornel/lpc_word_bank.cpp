#include "vornel/lpc_word_bank.h"

#include <algorithm>

#include "vornel/lpc_data.h"

namespace vornel {
namespace {

constexpr int kSilentEnergy = 0;
constexpr int kStopEnergy = 15;

// Bits of each byte least significant first; a field's first bit is its
// most significant.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size, size_t byte) : data_(data), size_(size), bit_(byte * 8) {}

  bool Read(int width, int* value) {
    int v = 0;
    for (int i = 0; i < width; ++i) {
      const size_t byte = bit_ >> 3;
      if (byte >= size_) return false;
      v = (v << 1) | ((data_[byte] >> (bit_ & 7)) & 1);
      ++bit_;
    }
    *value = v;
    return true;
  }
  size_t NextByte() const { return (bit_ + 7) >> 3; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t bit_;
};

// Decodes the word at byte `start`, appending its frames to `frames` (when
// not null) from index `count`. Returns false for a word that runs past the
// data or past the frame limit; on success `end` is the byte after it.
bool DecodeWord(const uint8_t* data, size_t size, size_t start, LpcFrame* frames, int* count, size_t* end) {
  const LpcQuantisers& q = kLpcQuantisers;
  BitReader in(data, size, start);
  LpcFrame frame = {};
  for (;;) {
    int energy;
    if (!in.Read(4, &energy)) return false;
    if (energy == kStopEnergy) break;
    if (energy != kSilentEnergy) {
      int repeat, pitch;
      if (!in.Read(1, &repeat) || !in.Read(6, &pitch)) return false;
      frame.energy = q.energy[energy];
      frame.period = q.period[pitch];
      int c[10];
      if (!repeat) {
        if (!in.Read(5, &c[0]) || !in.Read(5, &c[1]) || !in.Read(4, &c[2]) || !in.Read(4, &c[3])) return false;
        frame.k0 = q.k0[c[0]];
        frame.k1 = q.k1[c[1]];
        frame.k[0] = q.k2[c[2]];
        frame.k[1] = q.k3[c[3]];
        // Unvoiced frames keep the previous upper coefficients.
        if (pitch != 0) {
          if (!in.Read(4, &c[4]) || !in.Read(4, &c[5]) || !in.Read(4, &c[6]) || !in.Read(3, &c[7]) ||
              !in.Read(3, &c[8]) || !in.Read(3, &c[9])) {
            return false;
          }
          frame.k[2] = q.k4[c[4]];
          frame.k[3] = q.k5[c[5]];
          frame.k[4] = q.k6[c[6]];
          frame.k[5] = q.k7[c[7]];
          frame.k[6] = q.k8[c[8]];
          frame.k[7] = q.k9[c[9]];
        }
      }
    } else {
      frame.energy = 0;  // silence keeps the period and coefficients
    }
    if (*count >= kLpcMaxFrames) return false;
    if (frames != nullptr) frames[*count] = frame;
    ++*count;
  }
  *end = in.NextByte();
  return true;
}

// Walks the bank word by word; false when it breaks a limit or its words do
// not end exactly at its end.
bool Walk(const uint8_t* data, size_t size, LpcFrame* frames, int32_t* word_start, int* frame_count,
          int* word_count) {
  int frames_seen = 0, words = 0;
  size_t at = 0;
  while (at < size) {
    if (words >= kLpcMaxWords) return false;
    if (word_start != nullptr) word_start[words] = frames_seen;
    size_t end;
    if (!DecodeWord(data, size, at, frames, &frames_seen, &end)) return false;
    ++words;
    at = end;
  }
  if (at != size) return false;
  if (word_start != nullptr) word_start[words] = frames_seen;
  *frame_count = frames_seen;
  *word_count = words;
  return true;
}

}  // namespace

void LinearPredictiveWordBank::Init(ScratchAllocator* allocator) {
  frames_ = allocator->Allocate<LpcFrame>(kLpcMaxFrames);
  word_start_ = allocator->Allocate<int32_t>(kLpcMaxWords + 1);
  Reset();
}

void LinearPredictiveWordBank::Reset() {
  loaded_ = -1;
  frame_count_ = 0;
  word_count_ = 0;
  std::fill(word_start_, word_start_ + kLpcMaxWords + 1, 0);
}

bool LinearPredictiveWordBank::Load(int bank) {
  if (bank == loaded_ || bank < 0 || bank >= kLpcWordBankCount) return false;
  if (!Load(kLpcWordBanks[bank].data, kLpcWordBanks[bank].size)) return false;
  loaded_ = bank;
  return true;
}

bool LinearPredictiveWordBank::Load(const uint8_t* data, size_t size) {
  int frames, words;
  // Checked before anything is written, so a bad bank leaves the old one.
  if (!Walk(data, size, nullptr, nullptr, &frames, &words)) return false;
  Walk(data, size, frames_, word_start_, &frame_count_, &word_count_);
  loaded_ = -1;
  return true;
}

}  // namespace vornel
