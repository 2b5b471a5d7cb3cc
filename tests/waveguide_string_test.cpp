#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/waveguide_string.h"
#include "support/signal.h"

namespace {

using talv::testing::AllFinite;
using talv::testing::AmplitudeAt;
using talv::testing::Cents;
using talv::testing::Db;
using talv::testing::NoteHz;
using talv::testing::PeakDb;
using talv::testing::PitchNear;
using talv::testing::RmsDb;

struct Settings {
  float rate = 48000.0f;
  bool dispersion_on = false;
  float hz = 220.0f;
  float dispersion = 0.0f;
  float brightness = 0.5f;
  float damping = 0.7f;
  float position = 0.3f;
  int block = 24;
};

struct Outputs {
  std::vector<float> main;
  std::vector<float> second;
};

// Renders `samples` in blocks, the excitation given sample by sample (zeros
// past its end), as a user does: fields written before every call.
Outputs Render(const Settings& s, const std::vector<float>& excitation, size_t samples) {
  auto string = std::make_unique<dsp::WaveguideString>();
  string->Init(s.rate, s.dispersion_on);
  Outputs out{std::vector<float>(samples, 0.0f), std::vector<float>(samples, 0.0f)};
  std::vector<float> in(samples, 0.0f);
  for (size_t i = 0; i < excitation.size() && i < samples; ++i) in[i] = excitation[i];
  for (size_t at = 0; at < samples; at += s.block) {
    const size_t n = std::min<size_t>(s.block, samples - at);
    string->frequency = s.hz / s.rate;
    string->dispersion = s.dispersion;
    string->brightness = s.brightness;
    string->damping = s.damping;
    string->position = s.position;
    string->Process(in.data() + at, out.main.data() + at, out.second.data() + at, n);
  }
  return out;
}

std::vector<float> Tail(const std::vector<float>& x, size_t from) {
  return std::vector<float>(x.begin() + static_cast<long>(from), x.end());
}

// A short noise burst, the way the users pluck.
std::vector<float> Burst(size_t n) { return talv::testing::WhiteNoise(n, 0.5f, 7); }

// Both users' rates, the plain loop and the dispersion loop at every kind of
// dispersion (bent by the curved bridge, none, stretched, jittered), from low
// bass to high treble: the fundamental sits on the note. The dispersion loop
// holds DC filters and the stretch all-pass, whose delay at the fundamental
// differs from their lengths.
TEST(WaveguideString, InTuneAtBothRatesAndEveryDispersion) {
  struct Variant {
    bool dispersion_on;
    float dispersion;
  };
  const Variant variants[] = {{false, 0.0f}, {true, -1.0f}, {true, -0.4f}, {true, 0.0f},
                              {true, 0.3f},  {true, 0.6f},  {true, 1.0f}};
  for (float rate : {32000.0f, 48000.0f}) {
    for (const Variant& v : variants) {
      for (int note = 24; note <= 96; note += 12) {
        Settings s;
        s.rate = rate;
        s.dispersion_on = v.dispersion_on;
        s.dispersion = v.dispersion;
        s.hz = static_cast<float>(NoteHz(note));
        s.block = rate == 48000.0f ? 24 : 16;
        const auto out = Render(s, Burst(64), static_cast<size_t>(rate));
        const auto tail = Tail(out.main, static_cast<size_t>(rate / 8));
        EXPECT_NEAR(Cents(PitchNear(tail, rate, s.hz), s.hz), 0.0, 3.0)
            << "rate " << rate << " dispersion " << v.dispersion_on << " " << v.dispersion
            << " note " << note;
      }
    }
  }
}

// A pluck with DC in it, a one-sided push, on a short string: the loop keeps
// none of the DC at any dispersion, so once the pluck has passed the string
// rings at its note rather than on a sub-audio swing. (The brightness filter
// and the low-pass keep DC, and on a short loop the brightness filter takes
// far more from the fundamental each pass than the damping takes from DC.)
TEST(WaveguideString, ShortStringsKeepNoDc) {
  for (float dispersion : {-0.5f, 0.0f, 0.3f, 0.6f}) {
    Settings s;
    s.rate = 32000.0f;
    s.block = 16;
    s.dispersion_on = true;
    s.dispersion = dispersion;
    s.hz = static_cast<float>(NoteHz(96));
    s.damping = 0.35f;
    const auto out = Render(s, std::vector<float>(8, 1.0f), 16000);
    const auto tail = Tail(out.main, 1600);  // after 50 ms
    double mean = 0.0;
    for (float x : tail) mean += x;
    mean /= static_cast<double>(tail.size());
    EXPECT_LT(std::abs(mean), 1e-3) << dispersion;
    EXPECT_NEAR(talv::testing::PeakHz(tail, s.rate, 0.0, 16000.0), s.hz, 0.03 * s.hz) << dispersion;
  }
}

// Below 1/2044 cycles per sample the line cannot grow: the string advances
// less than once per sample and the pitch still holds.
TEST(WaveguideString, LowerThanTheLineHoldsPitchThroughTheClock) {
  Settings s;
  s.hz = 14.0f;  // a period of 3429 samples
  s.damping = 0.9f;
  s.brightness = 0.8f;
  const auto out = Render(s, Burst(64), 4 * 48000);
  EXPECT_NEAR(Cents(PitchNear(Tail(out.main, 24000), 48000.0, s.hz), s.hz), 0.0, 3.0);
}

// Damping sets the decay of the fundamental; at 1 it holds for good, in the
// dispersion loop too, where the DC filters open up with the rest of the
// loop.
TEST(WaveguideString, DampingSetsTheDecayAndOneHolds) {
  auto decay_db = [](float damping, bool dispersion_on) {
    Settings s;
    s.damping = damping;
    s.dispersion_on = dispersion_on;
    s.dispersion = 0.5f;
    const auto out = Render(s, Burst(64), 48000 * 2);
    const size_t window = 9600;
    return Db(AmplitudeAt(out.main, 48000.0, 48000 + 38400, window, s.hz)) -
           Db(AmplitudeAt(out.main, 48000.0, 4800, window, s.hz));
  };
  EXPECT_NEAR(decay_db(1.0f, false), 0.0, 0.5);
  EXPECT_NEAR(decay_db(1.0f, true), 0.0, 0.5);
  EXPECT_LT(decay_db(0.3f, false), -40.0);
  EXPECT_LT(decay_db(0.3f, false), decay_db(0.8f, false) - 10.0);
}

// The second pickup reads the line just after the newest sample was
// written. Near the bridge on a high note that read is shorter than one
// sample; it must blend the newest samples, never the slot about to be
// overwritten (written 2047 samples before), which would bring back the
// pluck as a ghost long after it has faded.
TEST(WaveguideString, TapNeverReadsTheOldestSample) {
  Settings s;
  s.hz = 1000.0f;  // 48 samples: the tap sits half a sample in
  s.position = 0.0f;
  s.damping = 0.0f;
  const std::vector<float> pluck = {1.0f, -1.0f, 1.0f, -1.0f};
  const auto out = Render(s, pluck, 4096);
  ASSERT_TRUE(AllFinite(out.second));
  const double before = PeakDb(out.second, 1900, 2040);
  const double around = PeakDb(out.second, 2040, 2120);
  EXPECT_LT(around, before + 1.0);
}

// With negative dispersion the curved bridge lengthens the read with the
// loop's own level. On the longest string a loud pluck would push it past
// the end of the line, where it wraps onto the newest samples and smears the
// pulse as it comes round. The read stays inside the line: the pulse comes
// back whole.
TEST(WaveguideString, BentReadStaysInsideTheLine) {
  Settings s;
  s.hz = 48000.0f / 2044.0f;
  s.dispersion_on = true;
  s.dispersion = -1.0f;
  s.brightness = 0.5f;
  s.damping = 0.8f;
  std::vector<float> pluck(256, 2.0f);
  for (size_t i = 128; i < pluck.size(); ++i) pluck[i] = -2.0f;
  const auto out = Render(s, pluck, 3 * 2048);
  ASSERT_TRUE(AllFinite(out.main));
  const double sent = RmsDb(out.main, 0, 250);
  EXPECT_GT(RmsDb(out.main, 2100, 2300), sent - 4.5);
  EXPECT_GT(RmsDb(out.main, 4200, 4400), sent - 5.0);
}

// Every corner of every field, a loud input, the extreme frequencies: the
// outputs stay finite and bounded.
TEST(WaveguideString, CornersStayFinite) {
  const auto noise = talv::testing::WhiteNoise(4800, 1.0f, 3);
  for (bool dispersion_on : {false, true})
    for (float hz : {1.0f, 30.0f, 440.0f, 13000.0f, 24000.0f})
      for (float dispersion : {-1.0f, 0.0f, 0.5f, 1.0f})
        for (float b : {0.0f, 1.0f})
          for (float d : {0.0f, 0.9995f})
            for (float p : {0.0f, 1.0f}) {
              Settings s{48000.0f, dispersion_on, hz, dispersion, b, d, p, 24};
              const auto out = Render(s, noise, 9600);
              ASSERT_TRUE(AllFinite(out.main) && AllFinite(out.second))
                  << hz << " " << dispersion << " " << b << " " << d << " " << p;
              EXPECT_LT(PeakDb(out.main), 60.0);
            }
}

// Positive dispersion detunes the partials away from the harmonic series.
TEST(WaveguideString, DispersionStretchesThePartials) {
  auto partial_ratio = [](float dispersion) {
    Settings s;
    s.dispersion_on = true;
    s.dispersion = dispersion;
    s.hz = 110.0f;
    s.damping = 0.8f;
    s.brightness = 1.0f;
    const auto tail = Tail(Render(s, Burst(64), 48000).main, 4800);
    const double f1 = talv::testing::PeakHz(tail, 48000.0, 80.0, 150.0);
    const double f5 = talv::testing::PeakHz(tail, 48000.0, 4.5 * f1, 6.5 * f1);
    return f5 / f1;
  };
  EXPECT_NEAR(partial_ratio(0.0f), 5.0, 0.01);
  EXPECT_GT(std::abs(partial_ratio(0.6f) - 5.0), 0.1);
}

}  // namespace
