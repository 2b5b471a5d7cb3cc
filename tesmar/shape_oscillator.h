#pragma once
#include <cstdint>

#include "dsp/delayed_pulse.h"
#include "dsp/fixed_svf.h"
#include "tesmar/drum_parts.h"

namespace tesmar {

// Macro shape minus 13.
enum DigitalShape : uint8_t {
  kDigitalRing, kDigitalSawSwarm, kDigitalComb, kDigitalToy, kDigitalZeroLowPass, kDigitalZeroPeak,
  kDigitalZeroBandPass, kDigitalZeroHighPass, kDigitalVosim, kDigitalVowel, kDigitalVowelFof,
  kDigitalHarmonics, kDigitalFm, kDigitalFeedbackFm, kDigitalChaoticFm, kDigitalPlucked,
  kDigitalBowed, kDigitalBlown, kDigitalFluted, kDigitalStruckBell, kDigitalStruckDrum,
  kDigitalKick, kDigitalCymbal, kDigitalSnare, kDigitalWavetables, kDigitalWaveMap,
  kDigitalWaveLine, kDigitalWavePara, kDigitalFilteredNoise, kDigitalTwinHolmet,
  kDigitalClockedNoise, kDigitalGranular, kDigitalParticles, kDigitalModulation,
  kDigitalShapeCount
};

// Words of the delay memory.
constexpr int kDelayWords = 8192;

// The sum of the newest `length` values of a ring of kDelayWords values,
// which ends at `write`; `filled` counts the values written, up to the
// ring's size less one.
struct RunningMean {
  int32_t sum, length, filled;
  uint32_t write;

  // Moves the window to the newest `length` values.
  void Fit(const int16_t* ring, int32_t length);
  // Writes v into the ring as the newest value.
  void Push(int16_t* ring, int32_t v);
};

// What each shape keeps between blocks. A shape change clears all of it.
struct ShapeState {
  struct Ring {
    uint32_t modulator_phase[2];
  } ring;
  struct Swarm {
    uint32_t phase[6];
    dsp::FixedSvf<INT32_MAX> filter;
  } swarm;
  struct Comb {
    int32_t filtered_pitch;
    // The line's mean over whole cycles of the note, sample by sample, and
    // the running mean of those over whole trips round the loop.
    RunningMean loop;
    int16_t line_mean[kDelayWords];
  } comb;
  struct Toy {
    uint32_t counter;
    uint8_t held;
  } toy;
  struct ZeroFilter {
    uint32_t modulator_phase, square_phase, modulator_increment;
    int32_t integrator;
    bool polarity;
  } zero;
  struct Vosim {
    uint32_t formant_phase[2];
  } vosim;
  struct Vowel {
    uint32_t formant_increment[3], formant_phase[3];
    uint32_t formant_amplitude[3];
    uint32_t noise;
    int32_t consonant_frames;
  } vowel;
  struct Fof {
    int32_t lp[5], bp[5];
    int32_t saw, previous_y;
  } fof;
  struct Harmonics {
    int32_t amplitude[12];
    int32_t previous_y;
  } harmonics;
  struct Fm {
    uint32_t modulator_phase;
    int32_t previous_y;
  } fm;
  // Over the delay memory: the output of CHAOTIC FM and VOWEL, the values
  // CLOCKED NSE holds (a clock tick each), the comb's line.
  RunningMean running_mean;
  struct Bell {
    uint32_t phase[11], increment[11];
    int32_t amplitude[11];
    int update_index;
    int32_t previous_y;
  } bell;
  struct Drum {
    uint32_t phase[6];
    int32_t amplitude[6], target[6];
    int32_t noise[3];
    int32_t previous_y;
  } drum;
  struct PluckedString {
    uint32_t phase, increment, max_increment;
    int32_t shift, mask, size, write, initialization;
    int32_t level;  // output gain, 1 << 15 while it is the newest string
  };
  struct Plucked {
    PluckedString string[3];
    int active;
    int32_t previous_y;
  } plucked;
  struct Bowed {
    int32_t lp, z1, z2;
    uint32_t write;
    uint16_t excitation;
    int32_t previous_y;
  } bowed;
  struct Blown {
    int32_t previous_read, y;
    uint32_t write;
  } blown;
  struct Fluted {
    int32_t lp, dc;
    uint32_t write;
    int32_t breath;
  } fluted;
  struct Percussion {
    dsp::DelayedPulse excitation[4];
    DrumFilter filter[3];
    int32_t smoothed;
    uint32_t square_phase[6];
    uint32_t noise_word;
  } percussion;
  struct WaveLine {
    int32_t kept;
  } wave_line;
  struct Para {
    uint32_t phase[4];
  } para;
  struct FilteredNoise {
    dsp::FixedSvf<INT32_MAX> filter;
  } filtered_noise;
  struct TwinHolmet {
    int32_t y[2][2];
  } twin;
  struct ClockedNoise {
    uint32_t seed, word, cycle_phase;
    int32_t held;
  } clocked;
  struct Grain {
    uint32_t phase, increment, envelope_phase, envelope_increment;
  };
  struct Granular {
    Grain grain[4];
  } granular;
  struct Particles {
    int32_t y[3][2];
    int32_t gain[3], coefficient[3];
    int32_t envelope;
  } particles;
  struct DigitalModulation {
    uint32_t symbol_phase;
    int32_t count;
    uint32_t data, filtered_color;
  } digital;
};

// The digital shapes of the macro oscillator and SAW COMB's comb stage.
class ShapeOscillator {
 public:
  void Init();

  void SetParameters(int16_t timbre, int16_t color) {
    parameter_[0] = timbre;
    parameter_[1] = color;
  }
  void SetPitch(int16_t pitch) { pitch_ = pitch; }
  int16_t pitch() const { return pitch_; }
  void SetShape(int shape) { shape_ = static_cast<DigitalShape>(shape); }
  void Strike() { strike_ = true; }
  // Where the last block's output has its middle, in sample units: the mean
  // of the shapes whose waves stand off zero by amounts that move with the
  // note and the sound (VOSIM, VOWEL, CHAOTIC FM, the comb, CLOCKED NSE on a
  // short cycle), 0 for the others. The 16-bit range cannot hold those waves
  // centred, so the host takes it off.
  int32_t centre() const { return centre_; }

  // n <= 24 samples (even: some shapes compute pairs). The comb stage
  // filters what `out` already holds.
  void Render(const uint8_t* sync, int16_t* out, int n);

 private:
  using Renderer = void (ShapeOscillator::*)(const uint8_t*, int16_t*, int);
  static const Renderer kShapeRenderTable[];

  void Reset();
  // Clears the strike flag and tells whether it was set.
  bool TakeStrike();
  uint32_t FmModulatorIncrement() const;
  // The TIMBRE of the last block, for a ramp to this block's; stores this one.
  int32_t TakePreviousTimbre();

  // A running mean over whole cycles: a periodic wave's mean over them holds
  // nothing of the wave but its offset. Its window is `cycles` periods
  // (16.16 samples), or as many whole ones as the memory holds; the whole
  // memory, and `fits` false, when not one does.
  struct MeanWindow {
    int32_t length;
    bool fits;
  };
  static MeanWindow WholeCycles(uint32_t period, int64_t cycles);
  // The length of a window of as few whole cycles as span `samples`: a
  // short window follows an offset's changes closely, a long one misses
  // whole cycles by a smaller share (the fraction of a sample it is
  // rounded to, or the jitter of a cycle restarted on whole samples), which
  // leaves less of the wave in its mean.
  static int32_t WindowSpanning(uint32_t period, int32_t samples);
  // The centre becomes the running mean of the delay memory once it holds
  // `least` values written since the shape began (of the window's newest,
  // when they fill it).
  void CentreOnMean(int32_t least);
  // One cycle of the pitch in whole samples.
  int32_t Cycle() const { return static_cast<int32_t>((int64_t{delay_} + 32768) >> 16); }

  void RenderRing(const uint8_t* sync, int16_t* out, int n);
  void RenderSawSwarm(const uint8_t* sync, int16_t* out, int n);
  void RenderComb(const uint8_t* sync, int16_t* out, int n);
  void RenderToy(const uint8_t* sync, int16_t* out, int n);
  void RenderZeroFilter(const uint8_t* sync, int16_t* out, int n);
  void RenderVosim(const uint8_t* sync, int16_t* out, int n);
  void RenderVowel(const uint8_t* sync, int16_t* out, int n);
  void RenderVowelFof(const uint8_t* sync, int16_t* out, int n);
  void RenderHarmonics(const uint8_t* sync, int16_t* out, int n);
  template <class Sample>
  void RenderFmPair(const uint8_t* sync, int16_t* out, int n, Sample sample);
  void RenderFm(const uint8_t* sync, int16_t* out, int n);
  void RenderFeedbackFm(const uint8_t* sync, int16_t* out, int n);
  void RenderChaoticFm(const uint8_t* sync, int16_t* out, int n);
  void RenderPlucked(const uint8_t* sync, int16_t* out, int n);
  void RenderBowed(const uint8_t* sync, int16_t* out, int n);
  void RenderBlown(const uint8_t* sync, int16_t* out, int n);
  void RenderFluted(const uint8_t* sync, int16_t* out, int n);
  void RenderStruckBell(const uint8_t* sync, int16_t* out, int n);
  void RenderStruckDrum(const uint8_t* sync, int16_t* out, int n);
  void RenderKick(const uint8_t* sync, int16_t* out, int n);
  void RenderCymbal(const uint8_t* sync, int16_t* out, int n);
  void RenderSnare(const uint8_t* sync, int16_t* out, int n);
  void RenderWavetables(const uint8_t* sync, int16_t* out, int n);
  void RenderWaveMap(const uint8_t* sync, int16_t* out, int n);
  void RenderWaveLine(const uint8_t* sync, int16_t* out, int n);
  void RenderWavePara(const uint8_t* sync, int16_t* out, int n);
  void RenderFiltNoise(const uint8_t* sync, int16_t* out, int n);
  void RenderTwinHolmet(const uint8_t* sync, int16_t* out, int n);
  void RenderClockedNoise(const uint8_t* sync, int16_t* out, int n);
  void RenderGranular(const uint8_t* sync, int16_t* out, int n);
  void RenderParticles(const uint8_t* sync, int16_t* out, int n);
  void RenderDigiMod(const uint8_t* sync, int16_t* out, int n);

  uint32_t phase_ = 0;
  uint32_t phase_increment_ = 0;
  uint32_t delay_ = 0;  // period in samples, 16.16
  int16_t parameter_[2] = {};
  int16_t previous_parameter_[2] = {};
  int32_t smoothed_parameter_ = 0;
  int16_t pitch_ = 0;
  bool init_ = true;
  bool strike_ = true;
  DigitalShape shape_ = kDigitalRing;
  DigitalShape previous_shape_ = kDigitalRing;
  ShapeState state_{};
  int32_t centre_ = 0;
  // Delay memory of the comb, the physical models and the running means of
  // VOWEL, CHAOTIC FM and CLOCKED NSE.
  int16_t delay_line_[kDelayWords] = {};
};

}  // namespace tesmar
