#include "vornel/wave_terrain_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/clamp.h"
#include "dsp/ramp.h"
#include "vornel/pitch.h"
#include "vornel/renormalise.h"
#include "vornel/sine.h"
#include "vornel/wave_bank.h"

namespace vornel {
namespace {

constexpr size_t kOrbitSteps = 2 * kMaxBlockSize;
constexpr int kLastTerrain = 7;
// The orbit's middle is read at this many points around it, which sit on
// entries of the sine table: (2i + 1) * kMiddleSpacing.
constexpr int kMiddlePoints = 32;
constexpr int kMiddleSpacing = kSineTableCycle / (2 * kMiddlePoints);
// Reading it every block the orbit moves would cost two thirds of the
// engine again. Between reads the middle follows the line through the last
// two; it is read again once the orbit (radius, offset, terrain index) has
// gone a reach from the last read or kMiddleNear off the line. The reach
// doubles while reads find the line within a quarter of kMiddleMiss and
// halves where they miss it by more, between kMiddleNear and kMiddleFar: a
// slow move (an LFO, a late envelope) is read every few hundredths of its
// way, a sharp bend of the middle every thousandth. An orbit that moves more
// than a reach in one block has jumped (a note, a knob turned, an
// envelope's onset): it is read at once and the line starts afresh.
constexpr float kMiddleNear = 0.001f;
constexpr float kMiddleFar = 0.02f;
constexpr float kMiddleMiss = 0.03f;

float S(float v) { return SineOf(v); }

// A bank of stored waves seen as a surface: x picks the wave (row), y the
// point (column); the height is the audible waveform, the difference of the
// integrated points. Rows and columns are held inside the bank.
float WaveSurface(int bank, float x, float y) {
  const float r = dsp::Clamp(31.5f * x + 31.5f, 0.0f, 63.0f);
  const int row = r < 62.0f ? static_cast<int>(r) : 62;
  const float row_fraction = r - static_cast<float>(row);
  const float c = dsp::Clamp(64.0f * y + 64.0f, 0.0f, 128.0f);
  const int column = static_cast<int>(c);
  const float column_fraction = c - static_cast<float>(column);
  auto height = [&](int wave) {
    const int16_t* p = kWaveBank + (bank * kWavesPerBank + wave) * kWaveStride + column;
    const float d0 = static_cast<float>(p[1] - p[0]);
    const float d1 = static_cast<float>(p[2] - p[1]);
    return d0 + (d1 - d0) * column_fraction;
  };
  const float a = height(row);
  return (a + (height(row + 1) - a) * row_fraction) * (1.0f / 1024.0f);
}

// The terrain index k split into a terrain and the blend towards the next.
struct TerrainBlend {
  explicit TerrainBlend(float k) : t(dsp::TruncClamp(k, 0, kLastTerrain - 1)), blend(k - static_cast<float>(t)) {}
  float Height(float x, float y) const {
    const float h = WaveTerrainEngine::Terrain(t, x, y);
    return h + (WaveTerrainEngine::Terrain(t + 1, x, y) - h) * blend;
  }
  int t;
  float blend;
};

}  // namespace

float WaveTerrainEngine::Terrain(int k, float x, float y) {
  switch (k) {
    case 0: {
      const float u = 2.0f * S(1.273f * x);
      return (u / (std::fabs(u) + 1.0f) - S(0.637f * (x + 1.571f) * y)) * 0.57f;
    }
    case 1:
      return S(0.159f * S(0.637f * (x + y)) / (x * x * y * y + 0.2f));
    case 2: {
      const float p = x * y;
      return S(0.159f * S(2.387f * p) / (p * p + 0.35f));
    }
    case 3:
      return S(6.366f * x * y / (std::fabs((5.0f * x - 1.25f) * (y + 0.25f)) + 2.0f));
    case 4:
      return S(0.159f / (std::fabs(y - 0.25f) + 0.17f) + 0.477f / (std::fabs((y + 1.5f) * (x + 0.5f)) + 0.35f));
    default:
      return WaveSurface(kLastTerrain - k, x, y);
  }
}

void WaveTerrainEngine::Init(ScratchAllocator* allocator) { orbit_ = allocator->Allocate<float>(2 * kOrbitSteps); }

void WaveTerrainEngine::Reset() {
  out_mean_.Reset();
  aux_mean_.Reset();
}

WaveTerrainEngine::Middle WaveTerrainEngine::Read(const float (&at)[3]) {
  const float radius = at[0], offset = at[1];
  const float squeeze = 1.0f - std::fabs(offset);
  const TerrainBlend blend(at[2]);
  float out = 0.0f, aux = 0.0f;
  for (int i = 0; i < kMiddlePoints; ++i) {
    const int k = (2 * i + 1) * kMiddleSpacing;
    const float x = radius * kSineTable[(k + kSineTableCycle / 4) % kSineTableCycle] * squeeze + offset;
    const float y = radius * kSineTable[k];
    const float height = blend.Height(x, y);
    out += height;
    aux += S(1.0f + 0.5f * (y + height));
  }
  return {{at[0], at[1], at[2]}, out / kMiddlePoints, aux / kMiddlePoints};
}

void WaveTerrainEngine::Predict(const float (&at)[3]) {
  if (at[0] == last_at_[0] && at[1] == last_at_[1] && at[2] == last_at_[2]) return;  // as it stood
  // Squared: the orbit's step this block and its way from read_; `on`: that
  // way times the line's.
  float step = 0.0f, moved = 0.0f, on = 0.0f;
  for (int j = 0; j < 3; ++j) {
    const float s = at[j] - last_at_[j];
    const float d = at[j] - read_.at[j];
    step += s * s;
    moved += d * d;
    on += d * way_[j];
    last_at_[j] = at[j];
  }
  const float along = on * per_way_;
  predicted_[0] = read_.out + rise_[0] * along;
  predicted_[1] = read_.aux + rise_[1] * along;
  const float reach = reach_ * reach_;
  const bool jumped = step > reach;
  if (!jumped && moved <= reach && moved - on * along <= kMiddleNear * kMiddleNear) return;

  const Middle before = read_;
  read_ = Read(at);
  const float missed = std::max(std::fabs(read_.out - predicted_[0]), std::fabs(read_.aux - predicted_[1]));
  if (jumped) {
    reach_ = kMiddleNear;
  } else if (missed > kMiddleMiss) {
    reach_ = std::max(0.5f * reach_, kMiddleNear);
  } else if (missed < 0.25f * kMiddleMiss) {
    reach_ = std::min(2.0f * reach_, kMiddleFar);
  }
  float length = 0.0f;
  for (int j = 0; j < 3; ++j) {
    way_[j] = jumped ? 0.0f : at[j] - before.at[j];
    length += way_[j] * way_[j];
  }
  per_way_ = jumped ? 0.0f : 1.0f / length;
  rise_[0] = read_.out - before.out;
  rise_[1] = read_.aux - before.aux;
  predicted_[0] = read_.out;
  predicted_[1] = read_.aux;
}

void WaveTerrainEngine::Render(const EngineControls& c, float* out, float* aux, size_t size, bool*) {
  const float f = NoteToIncrement(c.note);
  const float a = std::fmax(1.0f - 8.0f * f, 0.0f);

  Renormalise(x_, y_);

  // The orbit turns at twice the rate: two points per output sample.
  const float half = f * 0.5f;
  const float w = std::fmin(half, 0.25f);
  const float radius_target = half >= 0.25f ? 0.0f : (0.1f + 0.9f * c.timbre * a * (2.0f - a)) * (1.0f - 2.0f * f);
  dsp::Ramp rotation(rotation_, RotationStep(w), 2 * size);
  dsp::Ramp radius(radius_, radius_target, 2 * size);
  float* xs = orbit_;
  float* ys = orbit_ + kOrbitSteps;
  for (size_t i = 0; i < 2 * size; ++i) {
    const float k = rotation.Next();
    const float r = radius.Next();
    x_ += k * y_;
    xs[i] = x_ * r;
    y_ -= k * x_;
    ys[i] = y_ * r;
  }

  const float offset_target = 1.9f * c.morph - 1.0f;
  const float terrain_target = std::fmin(1.05f * c.harmonics, 1.0f) * 6.9999f;
  dsp::Ramp offset(offset_, offset_target, size);
  dsp::Ramp terrain(terrain_, terrain_target, size);
  for (size_t i = 0; i < size; ++i) {
    const float o = offset.Next();
    const TerrainBlend blend(terrain.Next());
    const float j = 1.0f - std::fabs(o);
    const float x0 = xs[2 * i] * j + o, y0 = ys[2 * i];
    const float x1 = xs[2 * i + 1] * j + o, y1 = ys[2 * i + 1];
    const float q = blend.Height(x0, y0);
    const float r = blend.Height(x1, y1);
    out[i] = 0.5f * (q + r);
    aux[i] = S(1.0f + 0.25f * (y0 + y1 + q + r));
  }

  // The terrains are no odd functions: an orbit's heights stand off zero,
  // by an amount that moves with the orbit.
  Predict({radius_target, offset_target, terrain_target});
  out_mean_.Add(out, size, f, predicted_[0]);
  aux_mean_.Add(aux, size, f, predicted_[1]);
  out_centre = out_mean_.Centre(predicted_[0]);
  aux_centre = aux_mean_.Centre(predicted_[1]);
}

}  // namespace vornel
