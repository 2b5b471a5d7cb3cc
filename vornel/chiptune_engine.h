#pragma once
#include <cstdint>

#include "vornel/chord_table.h"
#include "vornel/engine.h"
#include "vornel/hysteresis_selector.h"

namespace vornel {

// A square wave hard-synced to a master at the note.
class SyncSquareOscillator {
 public:
  void Render(float frequency, float sync, float* out, size_t n);
  // Where the square stands at the frequencies the last Render reached: the
  // slave is cut after as many of its cycles as it runs in one master cycle.
  float Middle() const;

 private:
  float master_phase_ = 0.0f;
  float slave_phase_ = 0.0f;
  float pending_ = 0.0f;
  bool high_ = false;
  float master_frequency_ = 0.0f;
  float slave_frequency_ = 0.0f;
};

// A 16-level stepped triangle that turns into a plain triangle at high
// notes.
class SteppedTriangleOscillator {
 public:
  void Render(float frequency, float* out, size_t n);

 private:
  float phase_ = 0.0f;
  float pending_ = 0.0f;
  int step_ = 0;
  bool past_peak_ = false;
  float frequency_ = 0.0f;
};

// Steps through a chord's notes over one, two or four octaves.
struct Arpeggiator {
  enum Mode { kUp, kDown, kUpDown, kRandom };

  void Step(int note_count);

  int mode = kUp;
  int range = 0;
  int note = 0;
  int octave = 0;
  int direction = 1;
};

// CHIPTUNE: the chord as five synced squares, or with a trigger an
// arpeggio of one; AUX a stepped triangle bass an octave down.
class ChiptuneEngine final : public Engine {
 public:
  void Init(ScratchAllocator* allocator) override;
  void Reset() override;
  void Render(const EngineControls& controls, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Written by the voice before each block; 2 means no envelope.
  float envelope_shape = kNoEnvelope;
  static constexpr float kNoEnvelope = 2.0f;

 private:
  static constexpr int kVoices = ChordTable::kVoices;

  SyncSquareOscillator squares_[kVoices];
  SteppedTriangleOscillator bass_;
  ChordTable chords_;
  Arpeggiator arpeggiator_;
  HysteresisSelector pattern_{12, 0.075f, 12.0f, -0.5f};
  float envelope_ = 0.0f;
  float bass_envelope_amount_ = 0.0f;
  float ratios_[kVoices] = {};
  float amplitudes_[kVoices] = {};
};

}  // namespace vornel
