/*
 * Reads eight neighbouring waves at a point set by timbre, morph and harmonics, blends them, and
 * outputs the filtered difference between successive reads. Init must allocate the pointer table
 * and LoadData fill it before Render runs. Each control passes through a per-block smoother, a
 * quantiser, a ramp and a per-sample lag. Reset only restarts the differentiator; phase and
 * coordinates carry on.
 */
#include "vornel/wavetable_engine.h"

#include <cmath>

#include "dsp/clamp.h"
#include "dsp/hermite.h"
#include "dsp/ramp.h"
#include "vornel/pitch.h"
#include "vornel/wave_bank.h"

namespace vornel {
namespace {

constexpr int kBanks = 4;
constexpr int kScrambleStep = 101;  // a fixed walk through the stored waves

// Bank of layer k: 0, 1, 2, 3, 3, 2, 1, 0 along z.
int BankOf(int k) { return k < 4 ? k : 7 - k; }

// Settles a coordinate on its cell centre by q (0..1), with a soft edge.
float Quantised(float v, float q) {
  // At q = 1 this lands on whole coordinates, where an axis reads one wave unblended: 2.25 goes to
  // 2.0 and 2.75 to 3.0, with a steep slide for fractions between about 0.47 and 0.53.
  const float fraction = v - std::floor(v);
  const float edge = dsp::Clamp(16.0f * fraction - 8.0f, -0.5f, 0.5f);
  return v + (0.5f - fraction + edge) * q;
}

float ReadWave(const int16_t* wave, int point, float fraction) {
  return dsp::Hermite(wave[point], wave[point + 1], wave[point + 2], wave[point + 3], fraction);
}

// A coordinate split into a cell 0..6 and a fraction 0..1; 7.0 stays in the
// last cell.
int Cell(float v, float* fraction) {
  const int i = dsp::TruncClamp(v, 0, 6);
  *fraction = dsp::Clamp(v - static_cast<float>(i), 0.0f, 1.0f);
  return i;
}

}  // namespace

void WavetableEngine::Init(ScratchAllocator* allocator) {
  waves_ = allocator->Allocate<const int16_t*>(kBanks * kWavesPerBank);
}

void WavetableEngine::LoadData(const uint8_t*) {
  for (int n = 0; n < kWaveBankWaves; ++n) waves_[n] = kWaveBank + n * kWaveStride;
  for (int n = 0; n < kWavesPerBank; ++n)
    waves_[kWaveBankWaves + n] = kWaveBank + (kScrambleStep * n) % kWaveBankWaves * kWaveStride;
}

void WavetableEngine::Reset() { restart_ = true; }

void WavetableEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  const float f = NoteToIncrement(c.note);
  const float top = static_cast<float>(kCells) - 0.0001f;
  x_ += 0.2f * (top * c.timbre - x_);
  y_ += 0.2f * (top * c.morph - y_);
  z_ += 0.05f * (top * c.harmonics - z_);
  // Up to z = 3 the banks blend smoothly; from z = 4 BankOf walks back through them and q = 1
  // makes all three axes step.
  const float q = dsp::Clamp(z_ - 3.0f, 0.0f, 1.0f);
  const float lag = dsp::Clamp(2.0f * f * (4.0f - 3.0f * q), 0.01f, 0.1f);

  dsp::Ramp rx(ramp_x_, Quantised(x_, q), size);
  dsp::Ramp ry(ramp_y_, Quantised(y_, q), size);
  dsp::Ramp rz(ramp_z_, Quantised(z_, q), size);
  dsp::Ramp rf(ramp_frequency_, f, size);
  const float slope = std::fmin(128.0f * f, 1.0f);
  // Successive reads of an integrated wave differ roughly in proportion to f, so dividing by f
  // evens the level across notes; f must be above zero.
  const float gain = (7.2479247e-6f - f * 7.6293945e-6f) / f;
  for (size_t n = 0; n < size; ++n) {
    lag_x_ += (rx.Next() - lag_x_) * lag;
    lag_y_ += (ry.Next() - lag_y_) * lag;
    lag_z_ += (rz.Next() - lag_z_) * lag;
    phase_ += rf.Next();
    if (phase_ >= 1.0f) phase_ -= 1.0f;

    float fx, fy, fz;
    const int i = Cell(lag_x_, &fx);
    const int j = Cell(lag_y_, &fy);
    const int k = Cell(lag_z_, &fz);
    const float p = phase_ * static_cast<float>(kWavePoints);
    const int point = dsp::TruncClamp(p, 0, kWavePoints - 1);
    const float r = p - static_cast<float>(point);
    float layer[2];
    for (int l = 0; l < 2; ++l) {
      // i and j stop at 6, so base + 9 reaches at most wave 63 of its bank.
      const int base = i + 8 * j + kWavesPerBank * BankOf(k + l);
      const float a = ReadWave(waves_[base], point, r);
      const float b = ReadWave(waves_[base + 1], point, r);
      const float cc = ReadWave(waves_[base + 8], point, r);
      const float d = ReadWave(waves_[base + 9], point, r);
      const float ab = a + (b - a) * fx;
      const float cd = cc + (d - cc) * fx;
      layer[l] = ab + (cd - ab) * fy;
    }
    const float v = layer[0] + (layer[1] - layer[0]) * fz;
    if (restart_) {
      restart_ = false;
      // Seeding with v makes the first difference, and so the first output, zero.
      previous_value_ = v;
      previous_output_ = 0.0f;
    }
    previous_output_ += ((v - previous_value_) - previous_output_) * slope;
    previous_value_ = v;
    out[n] = previous_output_ * gain;
    // AUX is the same signal cut to steps of 1/32: 0.05 becomes 0.03125.
    aux[n] = static_cast<float>(dsp::TruncClamp(32.0f * out[n], -1024, 1024)) * (1.0f / 32.0f);
  }
}

}  // namespace vornel
