#pragma once
#include <memory>
#include <vector>

#include "core/engine.h"
#include "core/host.h"
#include "core/param_descriptor.h"

namespace talv::testing {

// Drives one engine as its voice does: Init once, 24-sample slices, a full
// parameter array (the engine's defaults, then the common seven).
class EngineProbe {
 public:
  explicit EngineProbe(Engine* engine);  // takes ownership and runs Init
  Engine& engine() { return *engine_; }

  // A choice parameter by its index among `count` labels.
  void SetChoice(int param, int index);
  void NoteOn(int note, float velocity = 0.8f) { engine_->NoteOn(note, velocity); }
  void NoteOff() { engine_->NoteOff(); }
  // Renders whole slices covering `samples` at `pitch`; left and right are
  // appended to and cut to `samples` more entries.
  void Render(size_t samples, float pitch, std::vector<float>* left,
              std::vector<float>* right = nullptr);
  // The left output of `samples` samples.
  std::vector<float> Capture(size_t samples, float pitch);
  // The sum of both outputs halved.
  std::vector<float> CaptureMono(size_t samples, float pitch);
  // From now on every block begins, as the voice begins it, by handing the
  // engine a sine of `hz` at `level` as the output of the voice its
  // parameters name, when they name one.
  void FeedSine(double hz, float level);

  float params[kMaxVoiceParams] = {};

 private:
  void FeedBlock();

  std::unique_ptr<Engine> engine_;
  long slices_ = 0;
  double input_step_ = 0.0, input_phase_ = 0.0;
  float input_level_ = 0.0f;
};

// Seconds to samples at the host rate.
constexpr size_t Samples(double seconds) { return static_cast<size_t>(seconds * kSampleRate); }

}  // namespace talv::testing
