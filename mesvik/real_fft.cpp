#include "mesvik/real_fft.h"

#include <algorithm>
#include <cstring>

#include "mesvik/tables.h"

namespace mesvik {
namespace {

constexpr float kSqrtHalf = 0.70710677f;
// (cos, sin) of pi / 2^k for k = 3 .. 11.
constexpr float kSeeds[9][2] = {
    {0.9238795f, 0.38268346f},   {0.98078528f, 0.19509032f},  {0.99518473f, 0.09801714f},
    {0.99879546f, 0.04906767f},  {0.99969882f, 0.02454123f},  {0.99992470f, 0.01227154f},
    {0.99998118f, 0.00613588f},  {0.99999529f, 0.00306796f},  {0.9999988f, 0.0015339802f}};

// Measured times of one item of each kind of pass, in the units of the
// spectral transform's stage costs.
constexpr int kQuadCost = 6;
constexpr int kOctetCost = 8;
constexpr int kButterflyCost = 7;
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
    ForwardButterflies(pass + 1, from_x ? x : y, from_x ? y : x, begin, end);
  } else {
    Copy(x, y, begin, end);
  }
}

// Passes 0 .. L-4: butterflies of half size 2^(L-1-pass), s -> y first;
// pass L-3: the data into y; pass L-2: octets y -> s; pass L-1: quads s -> y.
void RealFft::InversePass(int pass, float* s, float* y, int log2_size, int begin, int end) {
  if (pass < log2_size - 3) {
    const bool from_s = pass % 2 == 0;
    InverseButterflies(log2_size - 1 - pass, from_s ? s : y, from_s ? y : s, begin, end);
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

// Blocks of 2n values, n = 2^k; item t is position t mod n/2 of block
// t / (n/2), where position 0 is the block's plain sums and differences and
// resets the phasor to the pass's seed.
void RealFft::ForwardButterflies(int k, const float* src, float* dst, int begin, int end) {
  const int n = 1 << k;
  const int h = n / 2;
  const float seed_cos = kSeeds[k - 3][0], seed_sin = kSeeds[k - 3][1];
  float c = phasor_cos_, s = phasor_sin_;
  for (int t = begin; t < end;) {
    const int first = t % h;
    const int stop = std::min(h, first + (end - t));
    const float* S = src + t / h * 2 * n;
    float* D = dst + t / h * 2 * n;
    int j = first;
    if (j == 0) {
      D[0] = S[0] + S[n];
      D[n] = S[0] - S[n];
      D[h] = S[h];
      D[n + h] = S[n + h];
      c = seed_cos;
      s = seed_sin;
      j = 1;
    }
    for (; j < stop; ++j) {
      const float p = S[n + j] * c - S[n + h + j] * s;
      const float q = S[n + j] * s + S[n + h + j] * c;
      D[j] = S[j] + p;
      D[n - j] = S[j] - p;
      D[n + j] = q + S[h + j];
      D[2 * n - j] = q - S[h + j];
      const float c2 = c * seed_cos - s * seed_sin;
      s = s * seed_cos + c * seed_sin;
      c = c2;
    }
    t += stop - first;
  }
  phasor_cos_ = c;
  phasor_sin_ = s;
}

void RealFft::InverseButterflies(int k, const float* src, float* dst, int begin, int end) {
  const int n = 1 << k;
  const int h = n / 2;
  const float seed_cos = kSeeds[k - 3][0], seed_sin = kSeeds[k - 3][1];
  float c = phasor_cos_, sn = phasor_sin_;
  for (int t = begin; t < end;) {
    const int first = t % h;
    const int stop = std::min(h, first + (end - t));
    const float* S = src + t / h * 2 * n;
    float* D = dst + t / h * 2 * n;
    int j = first;
    if (j == 0) {
      D[0] = S[0] + S[n];
      D[n] = S[0] - S[n];
      D[h] = 2.0f * S[h];
      D[n + h] = 2.0f * S[n + h];
      c = seed_cos;
      sn = seed_sin;
      j = 1;
    }
    for (; j < stop; ++j) {
      D[j] = S[j] + S[n - j];
      D[h + j] = S[n + j] - S[2 * n - j];
      const float a = S[j] - S[n - j];
      const float b = S[2 * n - j] + S[n + j];
      D[n + j] = a * c + b * sn;
      D[n + h + j] = b * c - a * sn;
      const float c2 = c * seed_cos - sn * seed_sin;
      sn = sn * seed_cos + c * seed_sin;
      c = c2;
    }
    t += stop - first;
  }
  phasor_cos_ = c;
  phasor_sin_ = sn;
}

}  // namespace mesvik
