#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "dsp/random.h"
#include "dsp/waveguide_string.h"
#include "support/signal.h"

namespace talv::testing {
namespace {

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

// How fast a plucked string's fundamental falls, in dB per second, from
// 50 ms after the pluck.
double FundamentalDecay(const Settings& s) {
  const auto out = Render(s, Burst(64), static_cast<size_t>(1.2f * s.rate));
  const auto window = static_cast<size_t>(0.1f * s.rate);
  return Db(AmplitudeAt(out.main, s.rate, static_cast<size_t>(1.05f * s.rate), window, s.hz)) -
         Db(AmplitudeAt(out.main, s.rate, static_cast<size_t>(0.05f * s.rate), window, s.hz));
}

// BRIGHTNESS shades a high note's partials, not its ring: whatever the
// brightness filter takes from a pass grows with the pitch's square, and on
// the top notes it would end the note within a few dozen milliseconds. At
// half brightness the fundamental falls at most about twice as fast as with
// the filter wide open, in both loops and at both users' rates.
TEST(WaveguideString, HighNotesRingAsTheDampingAsks) {
  for (float rate : {32000.0f, 48000.0f}) {
    for (bool dispersion_on : {false, true}) {
      for (int note : {84, 96}) {
        Settings s;
        s.rate = rate;
        s.block = rate == 48000.0f ? 24 : 16;
        s.dispersion_on = dispersion_on;
        s.hz = static_cast<float>(NoteHz(note));
        s.brightness = 1.0f;
        const double open = FundamentalDecay(s);
        s.brightness = 0.5f;
        EXPECT_GT(FundamentalDecay(s), 2.5 * open)
            << "rate " << rate << " dispersion " << dispersion_on << " note " << note;
      }
    }
  }
}

// The dispersion loop's filters against DC take next to nothing from a high
// note: with the brightness filter open, its fundamental falls within 3 dB a
// second of the plain loop's.
TEST(WaveguideString, DcFiltersLeaveHighNotesRinging) {
  for (float rate : {32000.0f, 48000.0f}) {
    for (int note : {84, 96}) {
      Settings s;
      s.rate = rate;
      s.block = rate == 48000.0f ? 24 : 16;
      s.hz = static_cast<float>(NoteHz(note));
      s.brightness = 1.0f;
      const double plain = FundamentalDecay(s);
      s.dispersion_on = true;
      EXPECT_GT(FundamentalDecay(s), plain - 3.0) << "rate " << rate << " note " << note;
    }
  }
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

// Strings run in lanes give exactly what their calls in turn give: full and
// part-filled groups, a string alone, strings that cannot join (the other
// loop, a note below what the line holds, a call longer than the lanes
// take) between them, excitations and outputs of their own or shared, the
// jitter's noise with the caller's own draws between two strings, the
// extremes of the read and the tap, fields that move every call, calls of
// every length.
TEST(WaveguideString, LanesMatchCallsInTurn) {
  struct String {
    Settings settings;
    int source;   // of kSources excitations
    int pickups;  // of kPickups pairs of outputs
  };
  struct Case {
    const char* name;
    std::vector<String> strings;
  };
  constexpr int kSources = 2;
  constexpr int kPickups = 3;
  auto plain = [](float hz, float position, int source = 0, int pickups = 0) {
    Settings s;
    s.hz = hz;
    s.position = position;
    return String{s, source, pickups};
  };
  auto dispersive = [&](float hz, float dispersion, int source = 0, int pickups = 0) {
    String s = plain(hz, 0.6f, source, pickups);
    s.settings.dispersion_on = true;
    s.settings.dispersion = dispersion;
    return s;
  };
  const std::vector<Case> cases = {
      {"one", {plain(220.0f, 0.3f)}},
      {"three", {plain(220.0f, 0.3f), plain(331.0f, 0.8f), plain(441.0f, 0.5f)}},
      {"eight", {plain(55.0f, 0.1f), plain(82.0f, 0.2f), plain(110.0f, 0.3f), plain(165.0f, 0.4f),
                 plain(220.0f, 0.5f), plain(330.0f, 0.6f), plain(440.0f, 0.7f), plain(880.0f, 0.9f)}},
      {"mixed", {plain(220.0f, 0.3f), plain(331.0f, 0.8f), plain(10.0f, 0.5f), plain(441.0f, 0.5f),
                 dispersive(330.0f, 0.5f), plain(660.0f, 0.2f), plain(990.0f, 0.4f)}},
      {"extremes", {plain(24000.0f, 0.0f), plain(20000.0f, 1.0f), plain(23.5f, 0.5f)}},
      // Every kind of dispersion: bent, none, stretched (the all-pass in
      // some lanes only), jittered.
      {"dispersive",
       {dispersive(110.0f, -1.0f), dispersive(220.0f, 0.0f), dispersive(330.0f, 0.5f),
        dispersive(440.0f, 0.9f), dispersive(4000.0f, 0.3f), dispersive(10.0f, 0.9f),
        dispersive(55.0f, 1.0f)}},
      {"pair", {dispersive(220.0f, 0.9f, 0, 0), dispersive(330.0f, -0.5f, 1, 1)}},
      {"voices", {dispersive(110.0f, 0.9f, 0, 0), dispersive(165.0f, -0.5f, 1, 1),
                  dispersive(220.0f, 0.3f, 0, 2), plain(330.0f, 0.4f, 1, 1), plain(440.0f, 0.6f, 0, 2),
                  dispersive(550.0f, 0.8f, 1, 0)}},
  };
  const std::vector<float> burst = Burst(300);
  constexpr size_t kSamples = 6000;
  const size_t calls[] = {24, 7, 0, 1, 24, 13, 40, 32};

  struct Run {
    std::vector<float> out[kPickups][2];
  };
  // Each run on a thread of its own, so that both draw the same noise from
  // the start.
  auto render = [&](const Case& c, bool in_lanes) {
    Run run;
    std::thread([&] {
      const size_t count = c.strings.size();
      auto strings = std::make_unique<dsp::WaveguideString[]>(count);
      for (size_t k = 0; k < count; ++k) strings[k].Init(48000.0f, c.strings[k].settings.dispersion_on);
      std::vector<float> in[kSources];
      for (int e = 0; e < kSources; ++e) {
        in[e].assign(kSamples, 0.0f);
        for (size_t i = 0; i < burst.size(); ++i) in[e][i + 50 * e] = burst[i] * (e ? -0.5f : 1.0f);
      }
      for (auto& pair : run.out) pair[0] = pair[1] = std::vector<float>(kSamples, 0.0f);
      size_t at = 0;
      for (int call = 0; at < kSamples; ++call) {
        const size_t n = std::min(calls[call % std::size(calls)], kSamples - at);
        dsp::StringLanes lanes(n, static_cast<int>(count));
        for (size_t k = 0; k < count; ++k) {
          const Settings& s = c.strings[k].settings;
          // A slow glide and a moving pickup, so that every ramp runs.
          const float drift = 1.0f + 0.02f * std::sin(static_cast<float>(at) * 0.003f);
          dsp::WaveguideString& string = strings[k];
          string.frequency = s.hz * drift / s.rate;
          string.dispersion = s.dispersion;
          string.brightness = s.brightness;
          string.damping = s.damping;
          string.position = s.position * drift;
          float* const main = run.out[c.strings[k].pickups][0].data() + at;
          float* const second = run.out[c.strings[k].pickups][1].data() + at;
          const float* const source = in[c.strings[k].source].data() + at;
          if (in_lanes)
            lanes.Add(string, source, main, second);
          else
            string.Process(source, main, second, n);
          if (k % 3 == 1) dsp::Random::NextWord();  // the caller's own draw
        }
        lanes.Finish();
        at += n;
      }
    }).join();
    return run;
  };

  for (const Case& c : cases) {
    const Run a = render(c, false);
    const Run b = render(c, true);
    for (int p = 0; p < kPickups; ++p) {
      for (int o = 0; o < 2; ++o) {
        ASSERT_TRUE(AllFinite(a.out[p][o])) << c.name;
        for (size_t i = 0; i < kSamples; ++i)
          ASSERT_EQ(a.out[p][o][i], b.out[p][o][i]) << c.name << " pickups " << p << " output " << o << " sample " << i;
      }
    }
    EXPECT_GT(PeakDb(a.out[0][0], kSamples - 1000, kSamples), -80.0) << c.name;
  }
}

}  // namespace
}  // namespace talv::testing
