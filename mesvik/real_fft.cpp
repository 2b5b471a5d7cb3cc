#include "mesvik/real_fft.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "mesvik/float4.h"
#include "mesvik/tables.h"

namespace mesvik {
namespace {

constexpr float kSqrtHalf = 0.70710677f;
// (cos, sin) of pi / 2^k for k = 3 .. 11.
constexpr float kSeeds[9][2] = {
    {0.9238795f, 0.38268346f},   {0.98078528f, 0.19509032f},  {0.99518473f, 0.09801714f},
    {0.99879546f, 0.04906767f},  {0.99969882f, 0.02454123f},  {0.99992470f, 0.01227154f},
    {0.99998118f, 0.00613588f},  {0.99999529f, 0.00306796f},  {0.9999988f, 0.0015339802f}};

// The twiddles of the butterfly passes with half size n = 2^k, k = 3 .. 11:
// a phasor starting at the pass's seed and turned by it once per position
// j = 1 .. n/2 - 1, as the passes once turned it while they ran. Entry j of
// pass k lies at 2^(k-1) - 4 + j; entry 0 of each pass is unused.
constexpr int kTwiddleCount = (1 << 11) - 4;
constexpr int TwiddleOffset(int k) { return (1 << (k - 1)) - 4; }

struct Twiddles {
  float cos[kTwiddleCount];
  float sin[kTwiddleCount];
};

constexpr Twiddles MakeTwiddles() {
  Twiddles t{};
  for (int k = 3; k <= 11; ++k) {
    const float seed_cos = kSeeds[k - 3][0], seed_sin = kSeeds[k - 3][1];
    float c = seed_cos, s = seed_sin;
    for (int j = 1; j < (1 << (k - 1)); ++j) {
      t.cos[TwiddleOffset(k) + j] = c;
      t.sin[TwiddleOffset(k) + j] = s;
      const float c2 = c * seed_cos - s * seed_sin;
      s = s * seed_cos + c * seed_sin;
      c = c2;
    }
  }
  return t;
}

constexpr Twiddles kTwiddles = MakeTwiddles();

// Measured times of one item of each kind of pass, in the units of the
// spectral transform's stage costs.
constexpr int kQuadCost = 6;
constexpr int kOctetCost = 8;
constexpr int kButterflyCost = 3;
constexpr int kCopyCost = 1;

int BitReverse(int i, int log2_size) {
  return ((kBitReverseTable[i & 0xFF] << 8) | kBitReverseTable[(i >> 8) & 0xFF]) >> (16 - log2_size);
}

// The butterfly passes k = 3 .. L-1 alternate between the two buffers; an
// even count of them leaves the data in the one they started from.
bool ButterfliesEndWhereTheyStarted(int log2_size) { return (log2_size - 3) % 2 == 0; }

void Copy(const float* src, float* dst, int begin, int end) {
  std::memcpy(dst + begin, src + begin, sizeof(float) * static_cast<size_t>(end - begin));
}

// Forward pass 0: 4-point transforms in bit-reversed order, x -> y; one item
// per group of four outputs.
void ForwardQuads(const float* x, float* y, int log2_size, int begin, int end) {
  const int quarter = (1 << log2_size) / 4;
  for (int g = begin; g < end; ++g) {
    const int i = 4 * g;
    const int r = BitReverse(i, log2_size);
    const float a = x[r], b = x[r + quarter], c = x[r + 2 * quarter], d = x[r + 3 * quarter];
    y[i] = (a + c) + (b + d);
    y[i + 1] = a - c;
    y[i + 2] = (a + c) - (b + d);
    y[i + 3] = b - d;
  }
}

// Forward pass 1: 8-point combinations, y -> x; one item per group of eight.
void ForwardOctets(const float* y, float* x, int begin, int end) {
  for (int g = begin; g < end; ++g) {
    const float* t = y + 8 * g;
    float* o = x + 8 * g;
    const float u = (t[5] - t[7]) * kSqrtHalf;
    const float v = (t[5] + t[7]) * kSqrtHalf;
    o[0] = t[0] + t[4];
    o[4] = t[0] - t[4];
    o[2] = t[2];
    o[6] = t[6];
    o[1] = t[1] + u;
    o[3] = t[1] - u;
    o[5] = v + t[3];
    o[7] = v - t[3];
  }
}

void InverseOctets(const float* y, float* s, int begin, int end) {
  for (int g = begin; g < end; ++g) {
    const float* t = y + 8 * g;
    float* o = s + 8 * g;
    const float sum = t[5] + t[7];
    const float diff = t[1] - t[3];
    o[0] = t[0] + t[4];
    o[4] = t[0] - t[4];
    o[2] = 2.0f * t[2];
    o[6] = 2.0f * t[6];
    o[1] = t[1] + t[3];
    o[3] = t[5] - t[7];
    o[5] = (sum + diff) * kSqrtHalf;
    o[7] = (sum - diff) * kSqrtHalf;
  }
}

void InverseQuads(const float* s, float* y, int log2_size, int begin, int end) {
  const int quarter = (1 << log2_size) / 4;
  for (int g = begin; g < end; ++g) {
    const float* o = s + 4 * g;
    const float a = 2.0f * o[1], b = o[0] + o[2], c = o[0] - o[2], d = 2.0f * o[3];
    const int r = BitReverse(4 * g, log2_size);
    y[r] = b + a;
    y[r + 2 * quarter] = b - a;
    y[r + quarter] = c + d;
    y[r + 3 * quarter] = c - d;
  }
}

// The four entries top[-i-3 .. -i] lane by lane from the highest, for
// positions i .. i+3; for the head (positions 0 .. 3, lane 0 throwaway) the
// four from top[-4], lane 0 taking top[-4] instead of top[0], which lies
// past the block.
template <bool kHead>
Float4 LoadTop4(const float* top, int i) {
  if constexpr (kHead) return ReverseUpper3(Load4(top - 4));
  return LoadReversed4(top - i - 3);
}
template <bool kHead>
void StoreTop4(float* top, int i, Float4 v) {
  if constexpr (kHead) {
    Store4(top - 4, ReverseUpper3(v));
  } else {
    StoreReversed4(top - i - 3, v);
  }
}

// Positions first .. stop-1 of one block of a butterfly pass: position 0 by
// `zero`, the others four at a time by `four` where they are whole groups
// of four, else one by one. A block that has all of 0 .. 3 due takes them
// as one head group first, whose lane 0 writes only what `zero` or a later
// position then writes anew.
template <class Zero, class One, class Four>
void Positions(int first, int stop, Zero&& zero, One&& one, Four&& four) {
  int j = first;
  if (j == 0) {
    if (stop >= 4) four(0, std::true_type{});
    zero();
    j = stop >= 4 ? 4 : 1;
  }
  for (; j < stop && (j & 3) != 0; ++j) one(j);
  for (; j + 4 <= stop; j += 4) four(j, std::false_type{});
  for (; j < stop; ++j) one(j);
}

// Items begin .. end-1 of a butterfly pass over blocks of 2n values, n = 2^k:
// item t is position t mod n/2 of block t / (n/2), where position 0 is the
// block's plain sums and differences (the inverse doubles its middle pair).
template <bool kInverse>
void Butterflies(int k, const float* src, float* dst, int begin, int end) {
  const int n = 1 << k;
  const int h = n / 2;
  const float* tc = kTwiddles.cos + TwiddleOffset(k);
  const float* ts = kTwiddles.sin + TwiddleOffset(k);
  constexpr float kMiddle = kInverse ? 2.0f : 1.0f;
  for (int t = begin; t < end;) {
    const int first = t & (h - 1);
    const int stop = std::min(h, first + (end - t));
    const float* S = src + (t >> (k - 1)) * 2 * n;
    float* D = dst + (t >> (k - 1)) * 2 * n;
    auto zero = [&] {
      D[0] = S[0] + S[n];
      D[n] = S[0] - S[n];
      D[h] = kMiddle * S[h];
      D[n + h] = kMiddle * S[n + h];
    };
    if constexpr (kInverse) {
      Positions(
          first, stop, zero,
          [&](int i) {
            D[i] = S[i] + S[n - i];
            D[h + i] = S[n + i] - S[2 * n - i];
            const float a = S[i] - S[n - i];
            const float b = S[2 * n - i] + S[n + i];
            D[n + i] = a * tc[i] + b * ts[i];
            D[n + h + i] = b * tc[i] - a * ts[i];
          },
          [&](int i, auto head) {
            const Float4 c = Load4(tc + i), s = Load4(ts + i);
            const Float4 low = Load4(S + i), high = Load4(S + n + i);
            const Float4 mirror = LoadReversed4(S + n - i - 3);
            const Float4 top = LoadTop4<decltype(head)::value>(S + 2 * n, i);
            Store4(D + i, low + mirror);
            Store4(D + h + i, high - top);
            const Float4 a = low - mirror;
            const Float4 b = top + high;
            Store4(D + n + i, a * c + b * s);
            Store4(D + n + h + i, b * c - a * s);
          });
    } else {
      Positions(
          first, stop, zero,
          [&](int i) {
            const float p = S[n + i] * tc[i] - S[n + h + i] * ts[i];
            const float q = S[n + i] * ts[i] + S[n + h + i] * tc[i];
            D[i] = S[i] + p;
            D[n - i] = S[i] - p;
            D[n + i] = q + S[h + i];
            D[2 * n - i] = q - S[h + i];
          },
          [&](int i, auto head) {
            const Float4 c = Load4(tc + i), s = Load4(ts + i);
            const Float4 a = Load4(S + n + i), b = Load4(S + n + h + i);
            const Float4 low = Load4(S + i), mid = Load4(S + h + i);
            const Float4 p = a * c - b * s;
            const Float4 q = a * s + b * c;
            Store4(D + i, low + p);
            StoreReversed4(D + n - i - 3, low - p);
            Store4(D + n + i, q + mid);
            StoreTop4<decltype(head)::value>(D + 2 * n, i, q - mid);
          });
    }
    t += stop - first;
  }
}

}  // namespace

int RealFft::ForwardPassItems(int pass, int log2_size) {
  const int n_points = 1 << log2_size;
  if (pass == 1) return n_points / 8;
  if (pass == log2_size - 1) return ButterfliesEndWhereTheyStarted(log2_size) ? n_points : 0;
  return n_points / 4;
}

int RealFft::InversePassItems(int pass, int log2_size) {
  const int n_points = 1 << log2_size;
  if (pass == log2_size - 2) return n_points / 8;
  if (pass == log2_size - 3) return ButterfliesEndWhereTheyStarted(log2_size) ? n_points : 0;
  return n_points / 4;
}

int RealFft::ForwardPassCost(int pass, int log2_size) {
  if (pass == 0) return kQuadCost;
  if (pass == 1) return kOctetCost;
  return pass == log2_size - 1 ? kCopyCost : kButterflyCost;
}

int RealFft::InversePassCost(int pass, int log2_size) {
  if (pass == log2_size - 1) return kQuadCost;
  if (pass == log2_size - 2) return kOctetCost;
  return pass == log2_size - 3 ? kCopyCost : kButterflyCost;
}

// Pass 0: quads x -> y; pass 1: octets y -> x; passes 2 .. L-2: butterflies
// of half size 2^(pass + 1), x -> y first; pass L-1: the data into y.
void RealFft::ForwardPass(int pass, float* x, float* y, int log2_size, int begin, int end) {
  if (pass == 0) {
    ForwardQuads(x, y, log2_size, begin, end);
  } else if (pass == 1) {
    ForwardOctets(y, x, begin, end);
  } else if (pass < log2_size - 1) {
    const bool from_x = (pass - 2) % 2 == 0;
    Butterflies<false>(pass + 1, from_x ? x : y, from_x ? y : x, begin, end);
  } else {
    Copy(x, y, begin, end);
  }
}

// Passes 0 .. L-4: butterflies of half size 2^(L-1-pass), s -> y first;
// pass L-3: the data into y; pass L-2: octets y -> s; pass L-1: quads s -> y.
void RealFft::InversePass(int pass, float* s, float* y, int log2_size, int begin, int end) {
  if (pass < log2_size - 3) {
    const bool from_s = pass % 2 == 0;
    Butterflies<true>(log2_size - 1 - pass, from_s ? s : y, from_s ? y : s, begin, end);
  } else if (pass == log2_size - 3) {
    Copy(s, y, begin, end);
  } else if (pass == log2_size - 2) {
    InverseOctets(y, s, begin, end);
  } else {
    InverseQuads(s, y, log2_size, begin, end);
  }
}

void RealFft::Forward(float* x, float* y, int log2_size) {
  for (int pass = 0; pass < Passes(log2_size); ++pass)
    ForwardPass(pass, x, y, log2_size, 0, ForwardPassItems(pass, log2_size));
}

void RealFft::Inverse(float* s, float* y, int log2_size) {
  for (int pass = 0; pass < Passes(log2_size); ++pass)
    InversePass(pass, s, y, log2_size, 0, InversePassItems(pass, log2_size));
}

}  // namespace mesvik
