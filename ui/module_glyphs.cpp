/*
 * Draws line emblems from canvas primitives, placed by offsets from a centre in units of the size
 * s, with y downwards. DrawModuleGlyph picks the shape by type; sine curves go through Wave, which
 * asks a callback for each y, and fixed point lists go through Outline. Nothing is kept between
 * calls: motion comes from t alone, so the caller's clock drives it.
 */
#include "ui/module_glyphs.h"

#include <cmath>

namespace talv {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr int kWavePoints = 48;

// A 48-point curve across the glyph, y given per point index.
template <typename F>
void Wave(Canvas& canvas, Colour colour, float cx, float s, float lw, F y_of) {
  float points[2 * kWavePoints];
  for (int i = 0; i < kWavePoints; ++i) {
    // 48 points have 47 gaps, hence the divisor: x runs from cx - 0.425 s at i = 0 to cx + 0.425 s
    // at i = 47.
    points[2 * i] = cx + 0.5f * s * (-0.85f + i * 1.7f / 47.0f);
    points[2 * i + 1] = y_of(i);
  }
  canvas.Polyline(points, kWavePoints, colour, lw);
}

// A polyline through `count` points given as offsets in units of s, back to
// the first point when `closed`.
void Outline(Canvas& canvas, Colour colour, float cx, float cy, float s, float lw,
             const float (*offsets)[2], int count, bool closed) {
  // Room for nine points: an open list may have up to nine, a closed one up to eight, as its first
  // point is stored again. The longest list here is the eight-point staircase.
  float points[2 * 9];
  for (int i = 0; i < count; ++i) {
    points[2 * i] = cx + offsets[i][0] * s;
    points[2 * i + 1] = cy + offsets[i][1] * s;
  }
  if (closed) {
    points[2 * count] = points[0];
    points[2 * count + 1] = points[1];
  }
  canvas.Polyline(points, closed ? count + 1 : count, colour, lw);
}

}  // namespace

// The floor of 1.2 holds up to size 26.4; size 44 gives 2.
float ModuleGlyphLineWidth(float size) { return std::fmax(size / 22.0f, 1.2f); }

void DrawModuleGlyph(Canvas& canvas, int type, Colour colour, float cx, float cy, float s,
                     float t) {
  const float lw = ModuleGlyphLineWidth(s);
  switch (type) {
    case 0:
      // Half a turn apart, the two sines mirror each other and cross at the centre, where the disc
      // sits.
      for (int k = 0; k < 2; ++k)
        Wave(canvas, colour, cx, s, lw, [&](int i) {
          return cy + 0.225f * s * std::sin(i * kTwoPi / 47.0f + 3.1415927f * k);
        });
      canvas.Disc(colour, cx, cy, 1.4f * lw);
      break;
    case 1:
      // Three sines a third of a turn apart, moving 0.8 radians a second, so the picture repeats
      // about every 7.9 seconds.
      for (int k = 0; k < 3; ++k)
        Wave(canvas, colour, cx, s, lw, [&](int i) {
          return cy + 0.2f * s * std::sin(i * kTwoPi / 47.0f + 0.8f * t + k * kTwoPi / 3.0f);
        });
      break;
    case 2:
      // The rings are evenly spaced, and the largest is 0.84 s across.
      for (float r : {0.14f, 0.28f, 0.42f}) canvas.Circle(colour, cx, cy, r * s, lw);
      canvas.Disc(colour, cx, cy, 1.5f * lw);
      break;
    case 3: {
      canvas.Circle(colour, cx - 0.15f * s, cy + 0.1f * s, 0.19f * s, lw);
      static constexpr float kSquare[4][2] = {
          {0.0f, -0.025f}, {0.325f, -0.025f}, {0.325f, 0.3f}, {0.0f, 0.3f}};
      // Closed, so the four corners become five points and the last side is drawn.
      Outline(canvas, colour, cx, cy, s, lw, kSquare, 4, true);
      static constexpr float kTriangle[3][2] = {
          {-0.05f, -0.375f}, {0.225f, 0.025f}, {-0.325f, 0.025f}};
      Outline(canvas, colour, cx, cy, s, lw, kTriangle, 3, true);
      break;
    }
    case 4:
      // One and a half periods across the 48 points.
      Wave(canvas, colour, cx, s, lw,
           [&](int i) { return cy + 0.175f * s + 0.11f * s * std::sin(0.20052719f * i + t); });
      canvas.Arc(colour, cx + 0.175f * s, cy - 0.175f * s, 0.15f * s, 3.4f, 9.2f, lw);
      break;
    case 5: {
      static constexpr float kAmplitude[4] = {0.03f, 0.06f, 0.09f, 0.12f};
      // Four rows 0.2 s apart, from 0.3 s above the centre to 0.3 s below. The swing grows from
      // 0.03 s to 0.12 s downwards, and each row leads the one above by 0.7 radians.
      for (int k = 0; k < 4; ++k)
        Wave(canvas, colour, cx, s, lw, [&](int i) {
          return cy - 0.3f * s + 0.2f * s * k +
                 s * kAmplitude[k] * std::sin(i * kTwoPi / 47.0f + t + 0.7f * k);
        });
      break;
    }
    case 6: {
      static constexpr float kPeaks[6][2] = {{-0.45f, 0.25f},  {-0.225f, -0.1f},  {-0.075f, 0.1f},
                                             {0.125f, -0.35f}, {0.275f, -0.025f}, {0.45f, 0.25f}};
      // Left open because the line below joins the two ends at 0.25 s under the centre.
      Outline(canvas, colour, cx, cy, s, lw, kPeaks, 6, false);
      canvas.Line(colour, cx - 0.45f * s, cy + 0.25f * s, cx + 0.45f * s, cy + 0.25f * s, lw);
      break;
    }
    case 7: {
      // Each point shares one coordinate with the point before it, so the steps stay square. Keep
      // that when moving a corner.
      static constexpr float kStairs[8][2] = {{-0.425f, 0.3f},  {-0.2f, 0.3f},    {-0.2f, 0.075f},
                                              {0.025f, 0.075f}, {0.025f, -0.15f}, {0.25f, -0.15f},
                                              {0.25f, -0.35f},  {0.425f, -0.35f}};
      Outline(canvas, colour, cx, cy, s, lw, kStairs, 8, false);
      break;
    }
    case kGlyphMixer:
      for (int k = 0; k < 3; ++k) {
        const float x = cx + (k - 1) * 0.25f * s;
        canvas.Line(colour, x, cy - 0.375f * s, x, cy + 0.375f * s, 0.8f * lw);
        // 0.045 s is half the cap's height, so the cap's middle swings 0.175 s either way about
        // cy. With its half height it reaches 0.22 s, well inside the 0.375 s line. The 1.7 k
        // shifts the three caps out of step.
        const float top = cy - 0.045f * s + 0.175f * s * std::sin(1.3f * t + 1.7f * k);
        canvas.FillRoundRect(colour, x - 0.08f * s, top, 0.16f * s, 0.09f * s, 2.0f);
      }
      break;
    case kGlyphFxRack:
      canvas.Arc(colour, cx - 0.175f * s, cy + 0.025f * s, 0.16f * s, 3.6f, 6.6f, lw);
      canvas.Arc(colour, cx + 0.025f * s, cy - 0.075f * s, 0.21f * s, 4.8f, 7.9f, lw);
      canvas.Arc(colour, cx + 0.225f * s, cy + 0.05f * s, 0.15f * s, 6.0f, 9.0f, lw);
      canvas.Line(colour, cx - 0.33f * s, cy + 0.15f * s, cx + 0.37f * s, cy + 0.15f * s, lw);
      for (int k = 0; k < 5; ++k) {
        // p climbs from 0 to 1 in 2.5 seconds and starts over. The dot falls 0.2 s meanwhile and
        // its last argument drops from 1 to 0, so the jump back to the top does not show. Steps of
        // 0.21 keep the five dots apart in phase.
        const float p = std::fmod(0.4f * t + 0.21f * k, 1.0f);
        canvas.Disc(colour, cx + (k - 2) * 0.15f * s, cy + 0.225f * s + 0.2f * s * p, 0.9f * lw,
                    1.0f - p);
      }
      break;
    default:
      break;
  }
}

}  // namespace talv
