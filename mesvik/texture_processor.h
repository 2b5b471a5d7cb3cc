#pragma once
#include <cstddef>
#include <cstdint>

#include "dsp/frames.h"
#include "mesvik/diffuser.h"
#include "mesvik/grain_player.h"
#include "mesvik/half_rate.h"
#include "mesvik/loop_delay_player.h"
#include "mesvik/phase_vocoder.h"
#include "mesvik/pitch_shifter.h"
#include "mesvik/record_buffer.h"
#include "mesvik/reverb.h"
#include "mesvik/sign_correlator.h"
#include "mesvik/state_variable_filter.h"
#include "mesvik/stretch_player.h"
#include "mesvik/texture_parameters.h"

namespace mesvik {

// The granular texture processor: records its input and plays it back
// through one of four players, then diffuses, pitch-shifts, filters, feeds
// back, adds its own reverb and crossfades with the dry input. 32 kHz,
// blocks of at most 32 frames; all memory comes from the owner's two work
// buffers.
//
// Per block the owner sets mode, channels and fidelity (MarkReset when the
// channel count or fidelity changes), calls Prepare, writes parameters(),
// then calls Process.
class TextureProcessor {
 public:
  static constexpr int kMaxBlock = 32;
  static constexpr size_t kLargeBufferSize = 118784;
  static constexpr size_t kSmallBufferSize = 65408;
  static constexpr float kSampleRate = 32000.0f;

  void Init(void* large_buffer, size_t large_size, void* small_buffer, size_t small_size);

  void set_playback_mode(PlaybackMode mode) { mode_ = mode; }
  void set_num_channels(int channels) { channels_ = channels == 1 ? 1 : 2; }
  void set_low_fidelity(bool low) { low_fidelity_ = low; }
  void MarkReset() { reset_pending_ = true; }
  int num_channels() const { return channels_; }
  bool low_fidelity() const { return low_fidelity_; }
  TextureParameters& parameters() { return parameters_; }

  void Prepare();
  void Process(const dsp::ShortFrame* in, dsp::ShortFrame* out, int count);
  // SPECTRAL's frame work, best called once per host block between the
  // blocks' Prepare and Process calls, on any thread while nothing else
  // touches the processor; done in Process at the end of each hop if not.
  void Work();
  bool HasWork() const;

  // How long the processor can go on sounding what it took in after its
  // input fell silent, its tails aside: its recording's length, or in
  // SPECTRAL the vocoder's latency (stored spectra sound on through the
  // output itself). 0 before the first Prepare.
  float HoldSeconds() const;

  // For tests and the picture: what the players are doing.
  int active_grains() const { return grain_player_.active_grains(); }
  // Whether the float state carried between blocks is finite.
  bool StateIsFinite() const;

 private:
  void Carve();
  bool CarvedForSpectral() const;
  float PlaybackRate() const;
  void ProcessPlayback(const dsp::FloatFrame* in, dsp::FloatFrame* out, int count);
  template <class Sample>
  void PlayRecording(RecordBuffer<Sample>* buffers, const dsp::FloatFrame* in,
                     dsp::FloatFrame* out, int count);
  void ResetFilters();

  PlaybackMode mode_ = PlaybackMode::kGranular;
  PlaybackMode previous_mode_ = PlaybackMode::kNone;
  int channels_ = 2;
  bool low_fidelity_ = false;
  bool reset_pending_ = true;
  float freeze_smoother_ = 0.0f;
  float dry_wet_ = 0.0f;
  bool dry_wet_set_ = false;  // false until the first block has taken BLEND

  uint8_t* large_buffer_ = nullptr;
  size_t large_size_ = 0;
  uint8_t* small_buffer_ = nullptr;
  size_t small_size_ = 0;

  SignCorrelator correlator_;
  GrainPlayer grain_player_;
  StretchPlayer stretch_player_;
  LoopDelayPlayer loop_delay_player_;
  PhaseVocoder phase_vocoder_;

  Diffuser diffuser_;
  Reverb reverb_;
  PitchShifter pitch_shifter_;

  StateVariableFilter feedback_high_pass_;
  StateVariableFilter output_high_pass_;
  StateVariableFilter output_low_pass_;

  RecordBuffer<uint8_t> record_8_[2];
  RecordBuffer<int16_t> record_16_[2];
  int16_t tail_[2][kTailSize] = {};

  dsp::FloatFrame in_[kMaxBlock] = {};
  dsp::FloatFrame out_[kMaxBlock] = {};
  dsp::FloatFrame feedback_[kMaxBlock] = {};
  dsp::FloatFrame half_in_[kMaxBlock / 2] = {};
  dsp::FloatFrame half_out_[kMaxBlock / 2] = {};

  TextureParameters parameters_;
  Downsampler2 downsampler_;
  Upsampler2 upsampler_;
};

}  // namespace mesvik
