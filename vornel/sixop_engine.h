#pragma once
#include <cstddef>
#include <cstdint>

#include "vornel/engine.h"
#include "vornel/hysteresis_selector.h"
#include "vornel/fm_algorithms.h"
#include "vornel/sixop_patch.h"
#include "vornel/sixop_voice.h"

namespace vornel {

// Plays the 32 patches of a six-operator bank on two voices that take turns
// on successive triggers; each call renders one voice for two blocks and the
// halves overlap-add through a tail buffer.
class SixOpEngine : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override;
  void LoadData(const uint8_t* data) override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  HysteresisSelector patch_selector_{kSixOpPatchesPerBank, 0.005f, 32.0f, -0.5f, 0};
  CompiledFmAlgorithms algorithms_;
  SixOpPatch* patches_ = nullptr;
  SixOpVoice voices_[2];
  FmVoiceParameters parameters_[2];
  float* work_ = nullptr;
  float* tail_ = nullptr;
  int32_t active_voice_ = 1;
  int32_t render_voice_ = 0;
};

}  // namespace vornel
