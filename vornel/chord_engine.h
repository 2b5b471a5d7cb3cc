#pragma once

#include "dsp/chamberlin.h"
#include "vornel/chord_oscillators.h"
#include "vornel/chord_table.h"
#include "vornel/engine.h"

namespace vornel {

// CHORDS: five voices of divide-down organ oscillators that crossfade, voice
// by voice, to wavetable oscillators as MORPH rises; AUX carries the root.
class ChordEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  static constexpr int kVoices = ChordTable::kVoices;

  DivideDownOscillator organ_[kVoices];
  ChordWavetableOscillator wavetable_[kVoices];
  ChordTable chords_;
  float morph_ = 0.0f;
  float ratios_[kVoices] = {};
  float amplitudes_[kVoices] = {};
};

// STRING MACH: the chord's four notes on divide-down oscillators, through a
// dual low-pass and a stereo ensemble.
class StringMachineEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  static constexpr int kLine = 1024;

  float Tap(int offset, float delay) const;

  DivideDownOscillator organ_[ChordTable::kNotes];
  ChordTable chords_;
  dsp::Chamberlin first_;
  dsp::Chamberlin second_;
  float* line_ = nullptr;  // kLine floats: OUT and AUX interleaved by halves
  int write_ = 0;
  uint32_t fast_phase_ = 0;
  uint32_t slow_phase_ = 0;
  float morph_ = 0.0f;
};

}  // namespace vornel
