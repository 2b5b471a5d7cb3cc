#pragma once

// Compile-time versions of the few functions the constant tables are built
// from, in double precision, so tables can be constexpr instead of filled at
// start-up. Not for the audio path.
namespace dsp::table_math {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kLn2 = 0.69314718055994530942;

// e^x by halving until small, a Taylor series, then squaring back.
constexpr double Exp(double x) {
  int halvings = 0;
  while (x > 0.5 || x < -0.5) {
    x *= 0.5;
    ++halvings;
  }
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 24; ++k) {
    term *= x / k;
    sum += term;
  }
  while (halvings-- > 0) sum *= sum;
  return sum;
}

constexpr double Exp2(double x) { return Exp(x * kLn2); }

// ln x for x > 0: scale into 0.5..1 by powers of two, then the atanh series.
constexpr double Log(double x) {
  int exponent = 0;
  while (x > 1.0) {
    x *= 0.5;
    ++exponent;
  }
  while (x < 0.5) {
    x *= 2.0;
    --exponent;
  }
  const double y = (x - 1.0) / (x + 1.0);
  const double y2 = y * y;
  double term = y;
  double sum = 0.0;
  for (int k = 1; k < 80; k += 2) {
    sum += term / k;
    term *= y2;
  }
  return 2.0 * sum + exponent * kLn2;
}

constexpr double Pow(double base, double exponent) { return Exp(exponent * Log(base)); }

// sin x, reduced to -pi..pi first.
constexpr double Sin(double x) {
  const double turns = x / (2.0 * kPi);
  const double whole = static_cast<double>(static_cast<long long>(turns < 0 ? turns - 0.5 : turns + 0.5));
  x -= whole * 2.0 * kPi;
  double term = x;
  double sum = x;
  for (int k = 1; k < 20; ++k) {
    term *= -x * x / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

constexpr double Cos(double x) { return Sin(x + 0.5 * kPi); }

// 100 Newton steps from above; once they settle on one value or on two
// alternating ones, the loop stops with what the hundredth step would give.
constexpr double Sqrt(double x) {
  if (x <= 0.0) return 0.0;
  double y = x > 1.0 ? x : 1.0;
  double before = y;
  for (int k = 0; k < 100; ++k) {
    const double next = 0.5 * (y + x / y);
    if (next == y || next == before) return (100 - k) % 2 ? next : y;
    before = y;
    y = next;
  }
  return y;
}

// Arctangent of x >= 0: beyond 1 by its reflection, then two halvings of the
// angle bring x below tan(pi/16), where the series is quick.
constexpr double Atan(double x) {
  if (x > 1.0) return 0.5 * kPi - Atan(1.0 / x);
  for (int k = 0; k < 2; ++k) x = x / (1.0 + Sqrt(1.0 + x * x));
  double term = x, sum = 0.0;
  for (int n = 1; n < 60; n += 2) {
    sum += term / n;
    term *= -x * x;
  }
  return 4.0 * sum;
}

constexpr double Tanh(double x) {
  if (x > 20.0) return 1.0;
  if (x < -20.0) return -1.0;
  const double e = Exp(2.0 * x);
  return (e - 1.0) / (e + 1.0);
}

}  // namespace dsp::table_math
