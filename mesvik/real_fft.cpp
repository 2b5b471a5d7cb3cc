#include "mesvik/real_fft.h"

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

int BitReverse(int i, int log2_size) {
  return ((kBitReverseTable[i & 0xFF] << 8) | kBitReverseTable[(i >> 8) & 0xFF]) >> (16 - log2_size);
}

}  // namespace

void RealFft::Forward(float* x, float* y, int log2_size) {
  const int n_points = 1 << log2_size;
  const int quarter = n_points / 4;
  for (int i = 0; i < n_points; i += 4) {
    const int r = BitReverse(i, log2_size);
    const float a = x[r], b = x[r + quarter], c = x[r + 2 * quarter], d = x[r + 3 * quarter];
    y[i] = (a + c) + (b + d);
    y[i + 1] = a - c;
    y[i + 2] = (a + c) - (b + d);
    y[i + 3] = b - d;
  }
  for (int i = 0; i < n_points; i += 8) {
    const float* t = y + i;
    float* o = x + i;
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
  float* src = x;
  float* dst = y;
  for (int k = 3; k < log2_size; ++k) {
    const int n = 1 << k;
    const int h = n / 2;
    for (int block = 0; block < n_points; block += 2 * n) {
      const float* S = src + block;
      float* D = dst + block;
      D[0] = S[0] + S[n];
      D[n] = S[0] - S[n];
      D[h] = S[h];
      D[n + h] = S[n + h];
      float c = kSeeds[k - 3][0], s = kSeeds[k - 3][1];
      for (int j = 1; j < h; ++j) {
        const float p = S[n + j] * c - S[n + h + j] * s;
        const float q = S[n + j] * s + S[n + h + j] * c;
        D[j] = S[j] + p;
        D[n - j] = S[j] - p;
        D[n + j] = q + S[h + j];
        D[2 * n - j] = q - S[h + j];
        const float c2 = c * kSeeds[k - 3][0] - s * kSeeds[k - 3][1];
        s = s * kSeeds[k - 3][0] + c * kSeeds[k - 3][1];
        c = c2;
      }
    }
    float* t = src;
    src = dst;
    dst = t;
  }
  if (src != y) std::memcpy(y, src, sizeof(float) * n_points);
}

void RealFft::Inverse(float* s, float* y, int log2_size) {
  const int n_points = 1 << log2_size;
  float* src = s;
  float* dst = y;
  for (int k = log2_size - 1; k >= 3; --k) {
    const int n = 1 << k;
    const int h = n / 2;
    for (int block = 0; block < n_points; block += 2 * n) {
      const float* S = src + block;
      float* D = dst + block;
      D[0] = S[0] + S[n];
      D[n] = S[0] - S[n];
      D[h] = 2.0f * S[h];
      D[n + h] = 2.0f * S[n + h];
      float c = kSeeds[k - 3][0], sn = kSeeds[k - 3][1];
      for (int j = 1; j < h; ++j) {
        D[j] = S[j] + S[n - j];
        D[h + j] = S[n + j] - S[2 * n - j];
        const float a = S[j] - S[n - j];
        const float b = S[2 * n - j] + S[n + j];
        D[n + j] = a * c + b * sn;
        D[n + h + j] = b * c - a * sn;
        const float c2 = c * kSeeds[k - 3][0] - sn * kSeeds[k - 3][1];
        sn = sn * kSeeds[k - 3][0] + c * kSeeds[k - 3][1];
        c = c2;
      }
    }
    float* t = src;
    src = dst;
    dst = t;
  }
  if (src != y) std::memcpy(y, src, sizeof(float) * n_points);
  for (int i = 0; i < n_points; i += 8) {
    const float* t = y + i;
    float* o = s + i;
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
  const int quarter = n_points / 4;
  for (int i = 0; i < n_points; i += 4) {
    const float* o = s + i;
    const float a = 2.0f * o[1], b = o[0] + o[2], c = o[0] - o[2], d = 2.0f * o[3];
    const int r = BitReverse(i, log2_size);
    y[r] = b + a;
    y[r + 2 * quarter] = b - a;
    y[r + quarter] = c + d;
    y[r + 3 * quarter] = c - d;
  }
}

}  // namespace mesvik
