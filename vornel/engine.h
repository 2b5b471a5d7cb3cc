#pragma once
#include <cstddef>
#include <cstdint>

#include "vornel/scratch_allocator.h"

namespace vornel {

// Largest block an engine renders; per-block buffers are sized for it.
inline constexpr size_t kMaxBlockSize = 24;
// The rate all pitch arithmetic of the voice assumes; it runs at 48 kHz, so
// it sounds slightly sharp.
inline constexpr float kReferenceSampleRate = 47872.34f;

// Bits of EngineControls::trigger.
struct TriggerFlags {
  static constexpr int32_t RisingEdge = 1;
  static constexpr int32_t FreeRunning = 2;
  static constexpr int32_t High = 4;
};

struct EngineControls {
  int32_t trigger;
  float note;  // MIDI semitones, -119..120
  float timbre;
  float morph;
  float harmonics;
  float accent;
};

// One synthesis model of the voice. Engines are members of the voice and are
// never deleted through this base.
class Engine {
 public:
  // Gains of the output stage (negative: limited, with the magnitude as
  // gain) and whether the engine shapes its own amplitude. Set by the voice.
  float out_gain = 1.0f;
  float aux_gain = 1.0f;
  bool already_enveloped = false;
  // Where the last block's OUT and AUX have their middle: written by the
  // engines whose waves stand off zero, for the voice to take off after its
  // gate. 0 from the others.
  float out_centre = 0.0f;
  float aux_centre = 0.0f;

  // Called once, right after construction (the object's own state starts
  // from its member initialisers): takes the engine's scratch buffers.
  virtual void Init(ScratchAllocator* allocator) = 0;
  // Rebuilds what lives in scratch memory: other engines overwrite it.
  virtual void Reset() {}
  virtual void LoadData(const uint8_t* /*data*/) {}
  // size is 1..kMaxBlockSize; *already_enveloped arrives preset to the field
  // above and may be changed for this block.
  virtual void Render(const EngineControls& controls, float* out, float* aux, size_t size,
                      bool* already_enveloped) = 0;

 protected:
  ~Engine() = default;
};

}  // namespace vornel
