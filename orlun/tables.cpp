/*
 * Builds the lookup tables at compile time: a bank of int16 shape rows, two fold curves and two
 * sets of frequency ratios. Rising and Bump sample small curve functions into rows, and Sample
 * turns a list of knots into a fold table. Row order is part of the contract, since the renderers
 * blend neighbouring rows and read row 8 directly as a plain triangle.
 */
#include "orlun/tables.h"

#include "dsp/table_math.h"
#include "dsp/monotone_curve.h"

namespace orlun {
namespace {

namespace tm = dsp::table_math;

// The largest int16_t. Adding 0.5 before truncation rounds to nearest, and a full 1.0 gives
// 32767.5, which still truncates to 32767.
constexpr double kTop = 32767.0;

// Curves on 0..1 -> 0..1.
constexpr double Sigmoid(double x, double k) { return 0.5 + 0.5 * tm::Tanh(k * (x - 0.5)) / tm::Tanh(0.5 * k); }
// Scaled to run from 0 to 1 for any nonzero k; k = 0 would divide by zero. With k = 4 the halfway
// point is only about 0.12.
constexpr double Exponential(double u, double k) { return (tm::Exp(k * u) - 1.0) / (tm::Exp(k) - 1.0); }
constexpr double Bulge(double u, int power) {
  double rest = 1.0;
  for (int i = 0; i < power; ++i) rest *= 1.0 - u;
  return 1.0 - rest;
}
constexpr double Rounded(double u) { return 0.5 - 0.5 * tm::Cos(tm::kPi * u); }

// A bump row: `rise` over the first half, `fall` (as a function of the
// distance from the end) over the second.
template <class Rise, class Fall>
constexpr std::array<int16_t, kShapeSize> Bump(Rise rise, Fall fall) {
  std::array<int16_t, kShapeSize> row{};
  for (int i = 0; i < kShapeSize; ++i) {
    // The peak at 512 belongs to the rise; 513 then reads fall(511 / 512) and 1024 reads fall(0).
    // Passing the same function twice therefore gives a symmetric row.
    const double v = i <= 512 ? rise(i / 512.0) : fall((1024 - i) / 512.0);
    row[i] = static_cast<int16_t>(v * kTop + 0.5);
  }
  return row;
}

template <class Curve>
constexpr std::array<int16_t, kShapeSize> Rising(Curve curve) {
  std::array<int16_t, kShapeSize> row{};
  for (int i = 0; i < kShapeSize; ++i) row[i] = static_cast<int16_t>(curve(i / 1024.0) * kTop + 0.5);
  return row;
}

constexpr std::array<std::array<int16_t, kShapeSize>, kShapeRows> MakeShapeBank() {
  std::array<std::array<int16_t, kShapeSize>, kShapeRows> bank{};
  bank[0] = Rising([](double x) { return Sigmoid(x, 9.0); });
  bank[1] = Rising([](double x) { return Sigmoid(x, 4.0); });
  // The last entry would be 32 * 1024 = 32768, one more than int16_t holds, hence the special
  // case.
  for (int i = 0; i < kShapeSize; ++i) bank[2][i] = static_cast<int16_t>(i < 1024 ? 32 * i : 32767);
  // A triangle through this S-curve comes out as a sine.
  bank[3] = Rising([](double x) { return Rounded(x); });
  // Peaks at 640, then falls to almost nothing.
  for (int i = 0; i < kShapeSize; ++i) {
    // A quarter sine over 640 steps meets a quarter cosine over the other 384. Both are level at
    // the top, so the peak has no kink.
    const double v = i <= 640 ? tm::Sin(0.5 * tm::kPi * i / 640.0) : tm::Cos(0.5 * tm::kPi * (i - 640) / 384.0);
    bank[4][i] = static_cast<int16_t>(i == 1024 ? 1 : v * kTop + 0.5);
  }
  // From exponential through linear to bulging flanks.
  bank[5] = Bump([](double u) { return Exponential(u, 4.0); }, [](double u) { return Exponential(u, 8.0); });
  bank[6] = Bump([](double u) { return Exponential(u, 4.0); }, [](double u) { return Exponential(u, 4.0); });
  bank[7] = Bump([](double u) { return u; }, [](double u) { return Exponential(u, 3.0); });
  bank[8] = Bump([](double u) { return u; }, [](double u) { return u; });
  bank[9] = Bump([](double u) { return Rounded(u); }, [](double u) { return Rounded(u); });
  bank[10] = Bump([](double u) { return Bulge(u, 2); }, [](double u) { return Bulge(u, 2); });
  bank[11] = Bump([](double u) { return Bulge(u, 4); }, [](double u) { return Rounded(u); });
  return bank;
}

template <size_t N>
constexpr std::array<float, kFoldSize> Sample(const dsp::MonotoneCurve<N>& curve) {
  std::array<float, kFoldSize> t{};
  for (int i = 0; i < kFoldSize; ++i) t[i] = static_cast<float>(curve(i));
  return t;
}

// The first list holds table indices, the second the values there. Knots beyond 1024 carry the
// curve to the table's last index, 1027, so a read at 1024 still has entries after it.
constexpr dsp::MonotoneCurve<6> kUnipolarPoints = {{0, 256, 512, 768, 1024, 1027}, {0.0, 0.69, 0.925, 0.956, 1.0, 1.0}};
constexpr dsp::MonotoneCurve<7> kBipolarPoints = {{0, 256, 512, 768, 1024, 1026, 1027},
                                             {-0.999, -0.68, 0.0, 0.68, 0.999, 1.0, 1.0}};

}  // namespace

// constinit makes the compiler refuse run-time initialisation, so other static objects can use the
// tables during their own start-up. The extern declarations in the header give these const objects
// external linkage.
constinit const std::array<std::array<int16_t, kShapeSize>, kShapeRows> kShapeBank = MakeShapeBank();
constinit const std::array<float, kFoldSize> kFoldUnipolar = Sample(kUnipolarPoints);
constinit const std::array<float, kFoldSize> kFoldBipolar = Sample(kBipolarPoints);

// An entry is a ratio and the number of master cycles after which AdvanceMaster restarts the
// channel's count. For {2/3, 3} three master cycles hold two channel cycles, so the restart falls
// on a whole cycle and the phase doesn't jump. Row 10 is unison, with slower rows before it and
// faster ones after.
constinit const Ratio kRatiosControl[kRatioSets][4] = {
    {{1, 1}, {0.5f, 2}, {0.25f, 4}, {0.125f, 8}},
    {{1, 1}, {0.5f, 2}, {1.0f / 3, 3}, {0.2f, 5}},
    {{1, 1}, {0.5f, 2}, {1.0f / 3, 3}, {0.25f, 4}},
    {{1, 1}, {2.0f / 3, 3}, {0.5f, 2}, {0.25f, 4}},
    {{1, 1}, {2.0f / 3, 3}, {0.5f, 2}, {1.0f / 3, 3}},
    {{1, 1}, {0.75f, 4}, {2.0f / 3, 3}, {0.5f, 2}},
    {{1, 1}, {0.8f, 5}, {2.0f / 3, 3}, {0.5f, 2}},
    {{1, 1}, {0.8f, 5}, {0.75f, 3}, {0.5f, 2}},
    {{1, 1}, {0.8f, 5}, {0.75f, 4}, {2.0f / 3, 3}},
    {{1, 1}, {10.0f / 11, 11}, {6.0f / 7, 7}, {0.8f, 5}},
    {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
    {{1, 1}, {12.0f / 11, 11}, {8.0f / 7, 7}, {1.2f, 5}},
    {{1, 1}, {1.25f, 4}, {4.0f / 3, 3}, {1.5f, 2}},
    {{1, 1}, {1.25f, 4}, {4.0f / 3, 3}, {2, 2}},
    {{1, 1}, {1.25f, 4}, {1.5f, 3}, {2, 2}},
    {{1, 1}, {4.0f / 3, 3}, {1.5f, 2}, {2, 1}},
    {{1, 1}, {1.5f, 2}, {2, 1}, {3, 1}},
    {{1, 1}, {1.5f, 2}, {2, 1}, {4, 1}},
    {{1, 1}, {2, 1}, {3, 1}, {4, 1}},
    {{1, 1}, {2, 1}, {3, 1}, {5, 1}},
    {{1, 1}, {2, 1}, {4, 1}, {8, 1}},
};

// Near unison the counts grow long: at 108/109 a channel falls one cycle behind in 109 master
// cycles, and its ratio is reloaded only that often unless a gate intervenes.
constinit const Ratio kRatiosAudio[kRatioSets][4] = {
    {{1, 1}, {0.5f, 2}, {0.25f, 4}, {0.125f, 8}},
    {{1, 1}, {0.5f, 2}, {1.0f / 3, 3}, {0.2f, 5}},
    {{1, 1}, {0.5f, 2}, {1.0f / 3, 3}, {0.25f, 4}},
    {{1, 1}, {2.0f / 3, 3}, {4.0f / 9, 9}, {8.0f / 27, 27}},
    {{1, 1}, {2.0f / 3, 3}, {0.5f, 2}, {1.0f / 3, 3}},
    {{1, 1}, {0.75f, 4}, {2.0f / 3, 3}, {0.5f, 2}},
    {{1, 1}, {64.0f / 81, 81}, {2.0f / 3, 3}, {0.5f, 2}},
    {{1, 1}, {64.0f / 81, 81}, {0.75f, 4}, {2.0f / 3, 3}},
    {{1, 1}, {8.0f / 9, 9}, {64.0f / 81, 81}, {2.0f / 3, 3}},
    {{1, 1}, {108.0f / 109, 109}, {78.0f / 79, 79}, {52.0f / 53, 53}},
    {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
    {{1, 1}, {110.0f / 109, 109}, {80.0f / 79, 79}, {54.0f / 53, 53}},
    {{1, 1}, {1.125f, 8}, {81.0f / 64, 64}, {1.5f, 2}},
    {{1, 1}, {81.0f / 64, 64}, {4.0f / 3, 3}, {1.5f, 2}},
    {{1, 1}, {81.0f / 64, 64}, {1.5f, 2}, {2, 1}},
    {{1, 1}, {4.0f / 3, 3}, {1.5f, 2}, {2, 1}},
    {{1, 1}, {1.5f, 2}, {2, 1}, {3, 1}},
    {{1, 1}, {1.5f, 2}, {2.25f, 4}, {3.375f, 8}},
    {{1, 1}, {2, 1}, {3, 1}, {4, 1}},
    {{1, 1}, {2, 1}, {3, 1}, {5, 1}},
    {{1, 1}, {2, 1}, {4, 1}, {8, 1}},
};

}  // namespace orlun
