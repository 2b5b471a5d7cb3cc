#include "tesmar/table_build.h"
#include "tesmar/tables.h"

namespace tesmar {
namespace {

using build::Floor;
using build::Round;
namespace tm = dsp::table_math;

// x for A x = b by Gauss-Jordan elimination with partial pivoting.
template <int N>
constexpr std::array<double, N> Solve(std::array<std::array<double, N + 1>, N> m) {
  for (int i = 0; i < N; ++i) {
    int pivot = i;
    for (int r = i + 1; r < N; ++r)
      if ((m[r][i] < 0 ? -m[r][i] : m[r][i]) > (m[pivot][i] < 0 ? -m[pivot][i] : m[pivot][i])) pivot = r;
    const auto row = m[pivot];
    m[pivot] = m[i];
    m[i] = row;
    for (int r = 0; r < N; ++r) {
      if (r == i) continue;
      const double f = m[r][i] / m[i][i];
      for (int c = i; c <= N; ++c) m[r][c] -= f * m[i][c];
    }
  }
  std::array<double, N> x{};
  for (int i = 0; i < N; ++i) x[i] = m[i][N] / m[i][i];
  return x;
}

// The jet's negative lobe over entries 0..128: u(u - 1)(q0 + q1 u + q2 u^2 +
// q3 u^3) with u = i/128, and its derivative per entry, each as the row of
// terms multiplying q.
constexpr std::array<double, 5> JetLobeTerms(double i, double value) {
  const double u = i / 128.0;
  const double g = u * (u - 1.0);
  return {g, g * u, g * u * u, g * u * u * u, value};
}
constexpr std::array<double, 5> JetLobeSlopeTerms(double i, double value) {
  const double u = i / 128.0;
  const double g = u * (u - 1.0);
  const double dg = 2.0 * u - 1.0;
  return {dg / 128.0, (dg * u + g) / 128.0, (dg * u * u + 2.0 * g * u) / 128.0,
          (dg * u * u * u + 3.0 * g * u * u) / 128.0, value};
}

// The cubic through s(0) = 0 with slope `slope` that reaches s(1) = 1 with
// zero slope.
constexpr double LevelOff(double slope, double x) {
  return slope * x + (3.0 - 2.0 * slope) * x * x + (slope - 2.0) * x * x * x;
}

}  // namespace

// The bow's pressure build-up: rises at about 10.8 per entry and levels off
// at 5286 with zero slope at entry 715 (a cubic), then holds.
constexpr std::array<uint16_t, 752> kBowEnvelope = [] {
  constexpr double kPeak = 5286.0;
  constexpr double kPeakAt = 715.0;
  constexpr double kStartSlope = 10.8;
  std::array<uint16_t, 752> t{};
  for (int i = 0; i < 752; ++i) {
    const double x = i < kPeakAt ? i / kPeakAt : 1.0;
    t[i] = static_cast<uint16_t>(Floor(kPeak * LevelOff(kStartSlope * kPeakAt / kPeak, x)));
  }
  return t;
}();
static_assert(kBowEnvelope[1] == 10 && kBowEnvelope[2] == 21 && kBowEnvelope[3] == 32 &&
              kBowEnvelope[4] == 43 && kBowEnvelope[715] == 5286);

// Friction against bow-string slip velocity: full grip while the slip is
// small, then (a + b x)^-4, through 572 at the middle and 64 at the end.
constexpr Curve kBowFriction = [] {
  constexpr double kMiddle = tm::Sqrt(tm::Sqrt(32768.0 / 572.0));
  constexpr double kEnd = tm::Sqrt(tm::Sqrt(32768.0 / 64.0));
  constexpr double b = 2.0 * (kEnd - kMiddle);
  constexpr double a = kEnd - b;
  Curve t{};
  for (int i = 0; i < kWaveSize; ++i) {
    const double base = a + b * i / 256.0;
    const double f = base <= 1.0 ? 1.0 : 1.0 / (base * base * base * base);
    t[i] = static_cast<uint16_t>(Round(32768.0 * f));
  }
  return t;
}();
static_assert(kBowFriction[0] == 32768 && kBowFriction[128] == 572 && kBowFriction[256] == 64);

// Breath: a straight rise to 21299 at entry 119, a smooth settle to 80 % of
// it by entry 360, then steady.
constexpr std::array<uint16_t, 392> kFluteBreathEnvelope = [] {
  constexpr double kPeak = 21299.0;
  constexpr double kPeakAt = 119.0;
  constexpr double kSettled = 17039.0;
  constexpr double kSettledAt = 360.0;
  std::array<uint16_t, 392> t{};
  for (int i = 0; i < 392; ++i) {
    double v = kSettled;
    if (i <= kPeakAt) {
      v = kPeak * i / kPeakAt;
    } else if (i < kSettledAt) {
      const double c = tm::Cos(0.5 * tm::kPi * (i - kPeakAt) / (kSettledAt - kPeakAt));
      v = kSettled + (kPeak - kSettled) * c * c;
    }
    t[i] = static_cast<uint16_t>(Floor(v));
  }
  return t;
}();
static_assert(kFluteBreathEnvelope[1] == 178 && kFluteBreathEnvelope[3] == 536 &&
              kFluteBreathEnvelope[119] == 21299 && kFluteBreathEnvelope[360] == 17039);

// One-pole low-pass coefficients (1/4096) a semitone apart at 96 kHz, from
// 30 at entry 0 up to 2867, where the cutoff is held.
constexpr std::array<uint16_t, 128> kBodyFilterTable = [] {
  const double lowest = -tm::Log(1.0 - 30.0 / 4096.0);  // 2 pi f / 96000 of entry 0
  const double highest = -tm::Log(1.0 - 2867.0 / 4096.0);
  std::array<uint16_t, 128> t{};
  for (int i = 0; i < 128; ++i) {
    double w = lowest * tm::Exp2(i / 12.0);
    w = w < highest ? w : highest;
    t[i] = static_cast<uint16_t>(Round(4096.0 * (1.0 - tm::Exp(-w))));
  }
  return t;
}();
static_assert(kBodyFilterTable[0] == 30 && kBodyFilterTable[1] == 32 && kBodyFilterTable[2] == 34 &&
              kBodyFilterTable[127] == 2867);

// The jet's nonlinearity: a negative lobe down to -12611 at entry 74 and back
// to 0 at 128 (starting 0, -255, -511), then a rise with the same slope that
// saturates at 32767 at the top.
constexpr Wave kFluteJetTable = [] {
  constexpr auto q = Solve<4>({JetLobeTerms(1, -255.6), JetLobeTerms(2, -511.4),
                               JetLobeTerms(74, -12611.0), JetLobeSlopeTerms(74, 0.0)});
  auto lobe = [&](double i) {
    const auto terms = JetLobeTerms(i, 0.0);
    return q[0] * terms[0] + q[1] * terms[1] + q[2] * terms[2] + q[3] * terms[3];
  };
  const auto slope_terms = JetLobeSlopeTerms(128, 0.0);
  const double slope = q[0] * slope_terms[0] + q[1] * slope_terms[1] + q[2] * slope_terms[2] +
                       q[3] * slope_terms[3];
  Wave t{};
  for (int i = 0; i < kWaveSize; ++i) {
    double y = 0.0;
    if (i <= 128) {
      y = lobe(i);
    } else {
      y = 32767.0 * LevelOff(slope * 128.0 / 32767.0, (i - 128) / 128.0);
    }
    t[i] = static_cast<int16_t>(y);
  }
  return t;
}();
static_assert(kFluteJetTable[1] == -255 && kFluteJetTable[2] == -511 && kFluteJetTable[74] == -12611 &&
              kFluteJetTable[128] == 0 && kFluteJetTable[256] == 32767);

namespace {

// Phase delays in samples at w radians per sample. A one-pole low-pass with
// this pole lags; a DC blocker (1 - 1/z) / (1 - pole/z) leads, and near its
// corner by a good part of a cycle.
constexpr double LowPassDelay(double pole, double w) {
  return tm::Atan(pole * tm::Sin(w) / (1.0 - pole * tm::Cos(w))) / w;
}
constexpr double BlockerDelay(double pole, double w) {
  return LowPassDelay(pole, w) - (0.5 * tm::kPi - 0.5 * w) / w;
}
constexpr double AngularStep(int pitch, int rate) {
  return 2.0 * tm::kPi * build::NoteHz(pitch / static_cast<double>(kSemitone)) / rate;
}

}  // namespace

// The bowed string's loop runs once per output pair. Its bow lets go of the
// string a little before the smoothed wave arrives: the loop sounds about a
// fifth of a pair shorter than its filter's delay alone.
constexpr std::array<int32_t, 129> kBowLoopDelay = [] {
  constexpr double kSlipLead = 0.2;
  constexpr int kPairRate = kSampleRate / 2;
  std::array<int32_t, 129> t{};
  for (int i = 0; i < 129; ++i) {
    const double w = AngularStep(i * kSemitone, kPairRate);
    t[i] = static_cast<int32_t>(Round(65536.0 * (LowPassDelay(kBowBridgePole / 32768.0, w) - kSlipLead)));
  }
  return t;
}();

constexpr std::array<std::array<int32_t, 2>, 128> kFluteLoopDelay = [] {
  std::array<std::array<int32_t, 2>, 128> t{};
  for (int i = 0; i < 128; ++i) {
    const double body_pole = 1.0 - kBodyFilterTable[FluteBodyRow(i)] / 4096.0;
    for (int end = 0; end < 2; ++end) {
      const double w = AngularStep((i + end) * kSemitone, kSampleRate);
      const double delay = LowPassDelay(body_pole, w) + BlockerDelay(kFluteBlockerPole / 4096.0, w);
      t[i][end] = static_cast<int32_t>(Round(65536.0 * delay));
    }
  }
  return t;
}();

constexpr Curve kGrainDurationTable = [] {
  Curve t{};
  for (int i = 0; i < kWaveSize; ++i) t[i] = static_cast<uint16_t>(Floor(2048.0 * tm::Exp2(i / 64.0)));
  return t;
}();

constexpr Curve kGrainWindow = [] {
  Curve t{};
  for (int i = 0; i < kWaveSize; ++i) {
    const double s = tm::Sin(tm::kPi * i / 256.0);
    t[i] = static_cast<uint16_t>(Floor(32767.0 * s * s));
  }
  return t;
}();

}  // namespace tesmar
