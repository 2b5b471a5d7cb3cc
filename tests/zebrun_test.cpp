#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/audio_engine.h"
#include "core/engine.h"
#include "core/project.h"
#include "core/zebrun_engine.h"
#include "dsp/random.h"
#include "support/engine_probe.h"
#include "support/signal.h"

namespace talv {
namespace {

using namespace testing;

constexpr double kRate = 48000.0;
constexpr int kSlice = 24;

enum Wave { kSine, kTriangle, kSquare, kSaw, kPulse75, kPulse90, kWaveCount };

float WaveValue(int wave) { return static_cast<float>(wave) / 5.0f; }

// Voice 8 on the shared probe; both of its outputs must carry the same.
struct Zebrun : EngineProbe {
  Zebrun() : EngineProbe(CreateZebrunEngine()) {}

  void SetLevels(float level) {
    for (int p = 0; p < 5; ++p) params[ZebrunEngine::kLevel2 + p] = level;
  }
  void SetWaves(int wave) {
    params[ZebrunEngine::kFundamentalWave] = WaveValue(wave);
    params[ZebrunEngine::kPartialWave] = WaveValue(wave);
  }
  // Renders `samples`, appending the left output to `out` when given.
  void Run(size_t samples, float pitch, std::vector<float>* out = nullptr) {
    std::vector<float> left, right;
    Render(samples, pitch, &left, &right);
    if (left != right) mono = false;
    if (out) out->insert(out->end(), left.begin(), left.end());
  }

  bool mono = true;
};

TEST(ZebrunPitch, FundamentalFollowsPitchAndTune) {
  struct Case {
    float pitch, tune;
    double hz;
  } cases[] = {
      {69.0f, 0.5f, 440.0},  {57.0f, 0.5f, 220.0},  {33.0f, 0.5f, 55.0},
      {93.0f, 0.5f, 1760.0}, {69.0f, 0.0f, 110.0},  {69.0f, 1.0f, 1760.0},
      {69.5f, 0.5f, 440.0 * std::pow(2.0, 1.0 / 24.0)},
  };
  for (const Case& c : cases) {
    Zebrun rig;
    rig.SetLevels(0.0f);
    rig.params[ZebrunEngine::kTune] = c.tune;
    rig.Run(4800, c.pitch);
    const double hz = PitchByZeroCrossings(rig.Capture(96000, c.pitch), kRate);
    EXPECT_NEAR(Cents(hz, c.hz), 0.0, 1.0) << "pitch " << c.pitch << " tune " << c.tune;
  }
}

TEST(ZebrunPitch, EveryWaveSoundsAtThePitch) {
  for (int wave = 0; wave < kWaveCount; ++wave) {
    Zebrun rig;
    rig.SetLevels(0.0f);
    rig.SetWaves(wave);
    rig.Run(4800, 69.0f);
    std::vector<float> x;
    rig.Run(96000, 69.0f, &x);
    EXPECT_NEAR(Cents(PitchByZeroCrossings(x, kRate), 440.0), 0.0, 1.0) << "wave " << wave;
    EXPECT_TRUE(rig.mono);
  }
}

TEST(ZebrunPitch, PartialRatiosFollowTheirTable) {
  // One partial sounds beside a 220 Hz sine fundamental; each row uses
  // another partial slot so every RATIO and LEVEL pair gets exercised.
  struct Case {
    int partial;  // 0..4 for partials 2..6
    float ratio_value;
    double ratio, tolerance;
  } cases[] = {
      {0, 0.0f, 0.25, 2e-4},  {1, 0.1f, 0.5, 2e-4},   {2, 0.4f, 2.0, 2e-4},
      {3, 0.6f, 4.0, 2e-4},   {4, 0.9f, 8.0, 2e-4},   {0, 1.0f, 8.0, 2e-4},
      {0, 0.45f, 2.496, 1e-3}, {1, 0.55f, 3.496, 1e-3}, {2, 0.65f, 4.495, 1e-3},
      {3, 0.75f, 5.494, 1e-3}, {4, 0.85f, 6.986, 1e-3},
  };
  constexpr int kLength = 1 << 17;
  for (const Case& c : cases) {
    Zebrun rig;
    rig.SetLevels(0.0f);
    rig.params[ZebrunEngine::kRatio2 + c.partial] = c.ratio_value;
    rig.params[ZebrunEngine::kLevel2 + c.partial] = 0.81f;  // gain 0.64
    rig.Run(4800, 57.0f);
    const std::vector<float> out = rig.Capture(kLength, 57.0f);
    const double fundamental = PeakHz(out, kRate, 200.0, 240.0);
    const double partial = PeakHz(out, kRate, 220.0 * c.ratio * 0.97, 220.0 * c.ratio * 1.03);
    EXPECT_NEAR(partial / fundamental, c.ratio, c.ratio * c.tolerance)
        << "partial " << c.partial + 2 << " ratio value " << c.ratio_value;
    EXPECT_NEAR(AmplitudeAt(out, kRate, 0, kLength, partial) / AmplitudeAt(out, kRate, 0, kLength, fundamental),
                0.64, 0.005)
        << "partial " << c.partial + 2 << " ratio value " << c.ratio_value;
  }
}

TEST(ZebrunLevel, FundamentalAlwaysFullAndPartialLevelsSquared) {
  struct Case {
    float level;
    double relative;  // partial amplitude against the fundamental
  } cases[] = {{1.0f, 0.9801}, {0.51f, 0.25}, {0.011f, 1e-6}, {0.01f, 0.0}, {0.0f, 0.0}};
  for (const Case& c : cases) {
    Zebrun rig;
    rig.SetLevels(0.0f);
    rig.params[ZebrunEngine::kRatio2] = 0.4f;  // 2.0
    rig.params[ZebrunEngine::kLevel2] = c.level;
    rig.Run(4800, 69.0f);
    const std::vector<float> out = rig.Capture(48000, 69.0f);
    const double fundamental = AmplitudeAt(out, kRate, 0, out.size(), 440.0);
    EXPECT_NEAR(fundamental, 0.28, 0.003) << c.level;
    EXPECT_NEAR(AmplitudeAt(out, kRate, 0, out.size(), 880.0) / fundamental, c.relative, 1e-4)
        << c.level;
  }
}

TEST(ZebrunPitch, FrequenciesAboveAQuarterOfTheRateRenderAtIt) {
  // 14.9 kHz requested: a sine lands on 12 kHz, and a narrow pulse becomes
  // a square there (no DC left).
  Zebrun sine;
  sine.SetLevels(0.0f);
  sine.Run(4800, 130.0f);
  EXPECT_NEAR(PeakHz(sine.Capture(1 << 15, 130.0f), kRate, 100.0, 23900.0), 12000.0, 1.0);

  Zebrun pulse;
  pulse.SetLevels(0.0f);
  pulse.SetWaves(kPulse90);
  pulse.Run(4800, 130.0f);
  double sum = 0.0;
  for (float s : pulse.Capture(48000, 130.0f)) sum += s;
  EXPECT_NEAR(sum / 48000.0, 0.0, 1e-3);
}

TEST(ZebrunWave, EveryWaveIsCentredAndPulseWidthsSetTheDutyCycle) {
  // Every wave stands on zero, so a change of wave moves no offset; a pulse
  // of width w lies above it for 1 - w of the cycle.
  struct Case {
    int wave;
    double above;
  } cases[] = {{kSine, 0.5},   {kTriangle, 0.5}, {kSquare, 0.5},
               {kSaw, 0.5},    {kPulse75, 0.25}, {kPulse90, 0.1}};
  for (const Case& c : cases) {
    Zebrun rig;
    rig.SetLevels(0.0f);
    rig.SetWaves(c.wave);
    rig.Run(4800, 60.0f);
    double sum = 0.0;
    int above = 0;
    for (float s : rig.Capture(96000, 60.0f)) {
      sum += s;
      above += s > 0.0f;
    }
    EXPECT_NEAR(sum / 96000.0 / 0.28, 0.0, 0.01) << "wave " << c.wave;
    EXPECT_NEAR(above / 96000.0, c.above, 0.01) << "wave " << c.wave;
  }
}

// Fraction of the power that lies away from the harmonics of hz, in dB.
double AliasDb(const std::vector<float>& x, double hz) {
  const std::vector<double> mag = Spectrum(x, Window::kBlackmanHarris);
  const double bin_hz = kRate / (2.0 * static_cast<double>(mag.size()));
  std::vector<bool> harmonic(mag.size(), false);
  for (double h = 0.0; h < kRate / 2; h += hz) {
    const long centre = std::lround(h / bin_hz);
    for (long i = centre - 6; i <= centre + 6; ++i) {
      if (i >= 0 && i < static_cast<long>(mag.size())) harmonic[i] = true;
    }
  }
  double total = 0.0, alias = 0.0;
  for (size_t i = 0; i < mag.size(); ++i) {
    total += mag[i] * mag[i];
    if (!harmonic[i]) alias += mag[i] * mag[i];
  }
  return 10.0 * std::log10(alias / total);
}

TEST(ZebrunWave, EdgesAndCornersAreBandLimited) {
  // Against the same wave drawn naively at the same frequency, the engine's
  // aliases must be at least 10 dB weaker.
  const float pitch = 101.3f;
  const double hz = 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0);
  const double f = hz / kRate;
  struct Case {
    int wave;
    double width;
  } cases[] = {{kTriangle, 0.5}, {kSquare, 0.5}, {kSaw, 0.0}, {kPulse75, 0.75}, {kPulse90, 0.9}};
  constexpr int kLength = 1 << 15;
  for (const Case& c : cases) {
    Zebrun rig;
    rig.SetLevels(0.0f);
    rig.SetWaves(c.wave);
    rig.Run(4800, pitch);
    const double engine_db = AliasDb(rig.Capture(kLength, pitch), hz);
    std::vector<float> naive(kLength);
    double phase = 0.3;
    for (float& s : naive) {
      phase += f;
      if (phase >= 1.0) phase -= 1.0;
      if (c.wave == kTriangle) {
        s = static_cast<float>(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
      } else if (c.wave == kSaw) {
        s = static_cast<float>(2.0 * phase - 1.0);
      } else {
        s = phase < c.width ? -1.0f : 1.0f;
      }
    }
    EXPECT_LT(engine_db, AliasDb(naive, hz) - 10.0) << "wave " << c.wave;
  }
}

TEST(ZebrunPluck, PartialsDecayWithTheirTimeConstants) {
  // Fundamental at 440 Hz and partial 2 at 880 Hz; PLUCK p gives the
  // fundamental a time constant of 121920 - 120000 p samples and partial 2
  // one 1.6 times shorter.
  for (float pluck : {0.25f, 0.6f, 1.0f}) {
    Zebrun rig;
    rig.SetLevels(0.0f);
    rig.params[ZebrunEngine::kRatio2] = 0.4f;
    rig.params[ZebrunEngine::kLevel2] = 0.81f;
    rig.Run(4800, 69.0f);
    rig.params[ZebrunEngine::kPluck] = pluck;
    rig.engine().NoteOn(69, 1.0f);
    const double tau = 121920.0 - 120000.0 * pluck;
    const size_t shift = static_cast<size_t>(std::lround(tau / kSlice)) * kSlice;
    const size_t window = 2400;
    const std::vector<float> out = rig.Capture(shift + window, 69.0f);
    for (int partial = 0; partial < 2; ++partial) {
      const double hz = 440.0 * (partial + 1);
      const double before = AmplitudeAt(out, kRate, 0, window, hz);
      const double after = AmplitudeAt(out, kRate, shift, window, hz);
      const double measured = static_cast<double>(shift) / std::log(before / after);
      EXPECT_NEAR(measured / (tau / (1.0 + 0.6 * partial)), 1.0, 0.01)
          << "pluck " << pluck << " oscillator " << partial;
    }
  }
}

TEST(ZebrunPluck, OnlyTheNextNoteRestoresAndPluckOffHolds) {
  Zebrun rig;
  rig.SetLevels(0.0f);
  rig.Run(4800, 69.0f);
  rig.params[ZebrunEngine::kPluck] = 1.0f;
  rig.engine().NoteOn(69, 1.0f);
  const double fresh = AmplitudeAt(rig.Capture(2400, 69.0f), kRate, 0, 2400, 440.0);
  const double decayed = AmplitudeAt(rig.Capture(2400 * 8, 69.0f), kRate, 2400 * 7, 2400, 440.0);
  EXPECT_LT(decayed, fresh * 1e-3);
  rig.engine().NoteOff();
  EXPECT_LT(AmplitudeAt(rig.Capture(2400, 69.0f), kRate, 0, 2400, 440.0), fresh * 1e-3);
  rig.engine().NoteOn(60, 0.1f);
  EXPECT_NEAR(AmplitudeAt(rig.Capture(2400, 69.0f), kRate, 0, 2400, 440.0), fresh, fresh * 0.01);

  // At or below 0.001 the pluck is off: full level regardless of notes.
  for (float off : {0.0f, 0.001f}) {
    rig.params[ZebrunEngine::kPluck] = off;
    rig.Run(4800, 69.0f);
    const std::vector<float> out = rig.Capture(48000, 69.0f);
    EXPECT_NEAR(AmplitudeAt(out, kRate, 0, 2400, 440.0), 0.28, 0.003) << off;
    EXPECT_NEAR(AmplitudeAt(out, kRate, 45600, 2400, 440.0), 0.28, 0.003) << off;
  }
}

TEST(ZebrunWave, SwitchingWavesMidNoteStaysInRange) {
  // A change of wave reinterprets the edge state and jumps the pulse width;
  // neither may turn into a spike, at any note, in either direction.
  const int switch_after[] = {7, 13, 29, 53, 3, 41, 19, 31};
  for (float pitch : {24.0f, 60.0f, 108.0f}) {
    for (int from = 0; from < kWaveCount; ++from) {
      for (int to = 0; to < kWaveCount; ++to) {
        Zebrun rig;
        rig.SetWaves(from);
        rig.engine().NoteOn(static_cast<int>(pitch), 1.0f);
        rig.Run(4800, pitch);
        std::vector<float> out;
        for (int n = 0; n < 8; ++n) {
          rig.SetWaves(n % 2 == 0 ? to : from);
          rig.Run(switch_after[n] * kSlice, pitch, &out);
        }
        EXPECT_TRUE(AllFinite(out) && Peak(out) <= 1.2f)
            << "pitch " << pitch << " wave " << from << " -> " << to << " peak " << Peak(out);
        EXPECT_TRUE(rig.mono);
      }
    }
  }
}

TEST(ZebrunWave, OneOscillatorSwitchedBetweenRenderersStaysInRange) {
  // The renderers share one oscillator record; whatever one leaves behind,
  // the next must read as a wave within the range of one of the two: -1..1,
  // or 2w - 2..2w for a pulse of width w centred on zero.
  struct Renderer {
    ZebrunOscillator::Renderer render;
    float width;
    float peak;
  } renderers[] = {{ZebrunOscillator::RenderSine, 0.5f, 1.0f},
                   {ZebrunOscillator::RenderTriangle, 0.5f, 1.0f},
                   {ZebrunOscillator::RenderPulse, 0.5f, 1.0f},
                   {ZebrunOscillator::RenderSaw, 0.5f, 1.0f},
                   {ZebrunOscillator::RenderPulse, 0.75f, 1.5f},
                   {ZebrunOscillator::RenderPulse, 0.9f, 1.8f}};
  for (float frequency : {0.0007f, 0.01f, 0.3f}) {
    for (const Renderer& from : renderers) {
      for (const Renderer& to : renderers) {
        for (int start = 0; start < 40; ++start) {
          ZebrunOscillator osc{0.5f, 0.0f, true, 0.001f, 0.5f};
          float out[kSlice];
          float peak = 0.0f;
          for (int n = 0; n < start; ++n) from.render(osc, frequency, from.width, kSlice, out);
          for (int n = 0; n < 4; ++n) {
            to.render(osc, frequency, to.width, kSlice, out);
            peak = std::fmax(peak, Peak(out, kSlice));
          }
          EXPECT_LE(peak, std::fmax(from.peak, to.peak) + 1e-5f)
              << "frequency " << frequency << " start " << start << " from " << (&from - renderers)
              << " to " << (&to - renderers);
        }
      }
    }
  }
}

TEST(ZebrunRender, ShortSlicesContinueTheSameWave) {
  // Once levels have settled, cutting the same stretch into calls of 1..24
  // frames must give the very same samples as 24-frame calls.
  Zebrun whole, cut;
  for (Zebrun* rig : {&whole, &cut}) {
    rig->SetWaves(kSaw);
    rig->Run(48000, 64.3f);
  }
  const std::vector<float> expected = whole.Capture(24 * 300, 64.3f);
  std::vector<float> got;
  float left[kSlice], right[kSlice];
  for (int frames = 1; got.size() < expected.size(); frames = frames % kSlice + 1) {
    const int n = std::min<int>(frames, static_cast<int>(expected.size() - got.size()));
    cut.engine().Render(cut.params, left, right, n, 64.3f);
    got.insert(got.end(), left, left + n);
  }
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << i;
}

TEST(ZebrunRender, AllocatesNothing) {
  Zebrun rig;
  rig.params[ZebrunEngine::kPluck] = 0.5f;
  float left[kSlice], right[kSlice];
  AllocationCounter allocations;
  allocations.Start();
  for (int n = 0; n < 4000; ++n) {
    if (n % 500 == 0) rig.engine().NoteOn(60, 1.0f);
    rig.params[ZebrunEngine::kFundamentalWave] = WaveValue(n / 300 % kWaveCount);
    rig.engine().Render(rig.params, left, right, kSlice, 48.0f + static_cast<float>(n % 60));
  }
  EXPECT_EQ(allocations.Stop(), 0);
}

// Voice 8 through its voice path (amp envelope, drive and the coupling that
// takes a standing offset away), in a rack of its own kind, the partials on
// harmonics 2..6.
struct ZebrunVoice {
  static constexpr int kVoice = 7;
  static constexpr EngineFactory kFactories[8] = {
      CreateZebrunEngine, CreateZebrunEngine, CreateZebrunEngine, CreateZebrunEngine,
      CreateZebrunEngine, CreateZebrunEngine, CreateZebrunEngine, CreateZebrunEngine};

  ZebrunVoice(int note, int fundamental, int partials) {
    project->Reset(engine.rack());
    for (int i = 0; i < 5; ++i)
      params()[ZebrunEngine::kRatio2 + i] = 0.4f + 0.1f * static_cast<float>(i);
    SetWaves(fundamental, partials);
    engine.NoteOn(kVoice, note, true, 1.0f);
  }
  float* params() { return project->voices[kVoice].params; }
  void SetWaves(int fundamental, int partials) {
    params()[ZebrunEngine::kFundamentalWave] = WaveValue(fundamental);
    params()[ZebrunEngine::kPartialWave] = WaveValue(partials);
  }
  // The peak of the next block.
  float Block() {
    engine.RenderVoice(kVoice);
    return Peak(engine.voices[kVoice].out_left, kBlockFrames);
  }

  std::unique_ptr<Project> project = std::make_unique<Project>();
  Settings settings;
  AudioEngine engine{project.get(), &settings, kFactories};
};

TEST(ZebrunVoice, WavesSwitchedAtRandomStayWithinTheirSteadyPeak) {
  // Beside the voice that switches, one twin holds each pair of waves. The
  // oscillators' phases run alike whatever their wave, so a twin shows at
  // every moment how its pair sounds steady. The waves differ in shape, not
  // in where they stand: a switch leaves the coupling no step to turn into
  // an overshoot, and between two switches the voice peaks no higher than
  // the louder of the two pairs it passed between. The first slice after a
  // switch is left out: there the pulse widths glide from the old wave's.
  // A low note's coupling carries the old wave's ripple over any change of
  // shape, as between the centred waves always: 8 % at note 36.
  constexpr int kPairs = kWaveCount * kWaveCount;
  const struct {
    int note;
    float limit;
  } cases[] = {{36, 1.1f}, {60, 1.05f}, {84, 1.05f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    auto voice = std::make_unique<ZebrunVoice>(c.note, 0, 0);
    std::vector<std::unique_ptr<ZebrunVoice>> twins;
    for (int pair = 0; pair < kPairs; ++pair)
      twins.push_back(std::make_unique<ZebrunVoice>(c.note, pair / kWaveCount, pair % kWaveCount));
    std::vector<float> twin_peaks(kPairs);
    // Renders `blocks`: the voice's peak after their first slice, and each
    // twin's peak over them.
    auto render = [&](int blocks) {
      float peak = 0.0f;
      std::fill(twin_peaks.begin(), twin_peaks.end(), 0.0f);
      for (int b = 0; b < blocks; ++b) {
        voice->engine.RenderVoice(ZebrunVoice::kVoice);
        const int skip = b == 0 ? kSlice : 0;
        const float* out = voice->engine.voices[ZebrunVoice::kVoice].out_left;
        peak = std::fmax(peak, Peak(out + skip, kBlockFrames - skip));
        for (int pair = 0; pair < kPairs; ++pair)
          twin_peaks[pair] = std::fmax(twin_peaks[pair], twins[pair]->Block());
      }
      return peak;
    };
    render(static_cast<int>(kRate) / kBlockFrames / 2);
    uint32_t seed = 7;
    auto draw = [&](int count) {
      seed = dsp::LcgStep(seed);
      return static_cast<int>((seed >> 16) % static_cast<uint32_t>(count));
    };
    int pair = 0;
    float worst = 0.0f;
    for (int n = 0; n < 120; ++n) {
      const int next = draw(kPairs);
      voice->SetWaves(next / kWaveCount, next % kWaveCount);
      // A switch every 4 to 100 ms.
      const float peak = render(1 + draw(25));
      worst = std::fmax(worst, peak / std::fmax(twin_peaks[pair], twin_peaks[next]));
      pair = next;
    }
    EXPECT_LE(worst, c.limit);
  }
}

TEST(ZebrunText, ModelTextNamesBothWaves) {
  Zebrun rig;
  EXPECT_EQ(rig.engine().ModelText(rig.params), "SINE + SINE");
  rig.params[ZebrunEngine::kFundamentalWave] = 1.0f;
  rig.params[ZebrunEngine::kPartialWave] = 0.29f;  // floor(1.45 + 0.5) = 1
  EXPECT_EQ(rig.engine().ModelText(rig.params), "PULSE 90 + TRIANGLE");
  rig.params[ZebrunEngine::kFundamentalWave] = 0.5f;
  rig.params[ZebrunEngine::kPartialWave] = 0.69f;  // 3.95 -> 3
  EXPECT_EQ(rig.engine().ModelText(rig.params), "SAW + SAW");
}

}  // namespace
}  // namespace talv
