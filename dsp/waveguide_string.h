#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/svf.h"

namespace dsp {

// A plucked or excited string: a fractional delay line closed through a
// brightness filter, a loop gain and a low-pass, optionally with dispersion
// (a stretch all-pass, delay jitter, a curved-bridge nonlinearity and
// filters that keep DC out of the loop). The loop is tuned at the
// fundamental. Two pickups: the string's end and a tap along it.
class WaveguideString {
 public:
  static constexpr int kLineSize = 2048;
  static constexpr int kStretchSize = 1024;
  static constexpr float kMinDelay = 4.0f;
  // The Hermite read needs two samples beyond its position inside the line.
  static constexpr float kMaxDelay = static_cast<float>(kLineSize - 4);

  // Clears the string. The sample rate fixes the few constants that depend
  // on it; `start_dispersion` is the dispersion field until the user writes it.
  void Init(float sample_rate, bool dispersion_on, float start_dispersion = 0.0f);

  // Adds `count` samples of the end pickup to main_out and of the tap to
  // second_out. The user writes the five fields below before each call; they
  // are smoothed over the call. StringLanes runs several strings at once.
  void Process(const float* excitation, float* main_out, float* second_out, size_t count);

  float frequency = 0.0f;   // cycles per sample
  float dispersion = 0.0f;  // -1..1: below 0 bends, above 0 stretches, above 0.75 jitters
  float brightness = 0.5f;  // 0..1
  float damping = 0.3f;     // 0..1; 1 never decays
  float position = 0.8f;    // 0..1, where the second pickup sits

 private:
  // Sets the ramps for a call of `count` samples; false when there are none.
  bool Prepare(size_t count);
  // excitation[i] is the i-th sample in; noise() gives the jitter's next
  // noise, once a string sample.
  template <class Input, class Noise>
  void RunVariant(Input excitation, float* main_out, float* second_out, size_t count, Noise noise);
  template <bool kDispersion, class Input, class Noise>
  void Run(Input excitation, float* main_out, float* second_out, size_t count, Noise noise);

  friend class StringLanes;

  // Rate-dependent constants.
  float decay_base_ = 0.0f;  // samples in which the loop falls 60 dB at damping 0
  float corner_top_ = 0.0f;  // radians per sample: the DC filters' corners follow the note up to here

  bool dispersion_on_ = false;
  float delay_ = 0.0f;
  float tap_ = 0.0f;
  float dispersion_state_ = 0.0f;
  float compensation_ = 0.0f;
  float shortfall_ = 0.0f;  // samples the stretch all-pass falls short of its length
  int stretch_length_ = 0;  // of the all-pass in this call
  int last_length_ = 0;     // of the all-pass for the last call's targets
  float jitter_ = 0.0f;
  float clock_ = 0.0f;
  float main_current_ = 0.0f;
  float main_previous_ = 0.0f;
  float second_current_ = 0.0f;
  float second_previous_ = 0.0f;
  float bridge_ = 0.0f;

  int write_position_ = 0;
  int stretch_write_position_ = 0;
  float line_[2 * kLineSize] = {};  // each sample twice, kLineSize apart
  float stretch_[kStretchSize] = {};

  float x1_ = 0.0f;
  float x2_ = 0.0f;
  float brightness_ramp_ = 0.0f;
  float damping_gain_ = 0.0f;
  // The loop's low-pass, set by Process.
  struct LoopFilter {
    float g, r, h, s1, s2;
  };
  LoopFilter loop_filter_{};
  // The dispersion loop's DC blocker and low shelf, set by Process.
  float blocker_pole_ = 1.0f;
  float blocker_scale_ = 1.0f;
  float blocker_in_ = 0.0f;
  float blocker_out_ = 0.0f;
  float shelf_pole_ = 1.0f;
  float shelf_zero_ = 1.0f;
  float shelf_scale_ = 1.0f;
  float shelf_in_ = 0.0f;
  float shelf_out_ = 0.0f;

  // Per-call targets and steps, filled by Process for Run.
  struct Ramps {
    float delay, compensation, shortfall, tap, dispersion, brightness, damping;
  };
  Ramps step_{};
  float clock_step_ = 0.0f;
  float jitter_rate_ = 0.0f;
  float jitter_scale_ = 0.0f;
};

// Waveguide strings run side by side, kLanes at a time, each with an
// excitation and outputs of its own or shared with other strings. The result
// is exactly that of the strings' Process calls one after another in the
// order they were added: every output sample adds the strings in that order,
// and they draw their noise in that order too, when added, so draws the
// caller makes between two Adds keep their place.
class StringLanes {
 public:
  static constexpr int kLanes = 4;
  // Longer calls run string by string.
  static constexpr size_t kMaxCount = 32;

  // Calls of `count` samples for `strings` strings to come: one that would
  // run alone runs at once.
  StringLanes(size_t count, int strings) : count_(count), to_come_(strings) {}
  StringLanes(const StringLanes&) = delete;
  StringLanes& operator=(const StringLanes&) = delete;

  // Takes the string's fields and `count` samples of excitation now; its
  // outputs are added to by the time Finish returns.
  void Add(WaveguideString& string, const float* excitation, float* main_out, float* second_out);
  // Runs the strings still waiting.
  void Finish();

 private:
  // The first L lanes.
  template <bool kDispersion, int L>
  void Run();

  size_t count_;
  int to_come_;
  int used_ = 0;
  bool dispersion_on_ = false;
  WaveguideString* strings_[kLanes] = {};
  float* main_out_[kLanes] = {};
  float* second_out_[kLanes] = {};
  // Sample by sample, a lane to each column.
  float excitation_[kMaxCount][kLanes];
  float noise_[kMaxCount][kLanes];
};

}  // namespace dsp
