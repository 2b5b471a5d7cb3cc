#include <algorithm>
#include <cmath>

#include "ui/canvas.h"
#include "ui/pixel_blend.h"

namespace talv {

namespace {

// Device-space rounded rectangle and the signed distance of a pixel centre
// to its outline (negative inside).
struct RoundShape {
  float x0, y0, x1, y1;
  float half_w, half_h;
  float radius;
  float cx, cy;

  float Distance(int c, int r) const {
    const float qx = std::fabs(static_cast<float>(c) + 0.5f - cx) - (half_w - radius);
    const float qy = std::fabs(static_cast<float>(r) + 0.5f - cy) - (half_h - radius);
    const float ox = std::max(qx, 0.0f);
    const float oy = std::max(qy, 0.0f);
    // Beside the corners one term is zero and the root of a square is exact.
    const float outside = ox == 0.0f ? oy : (oy == 0.0f ? ox : std::sqrt(ox * ox + oy * oy));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
  }
};

// Columns [a, b) of row r. Where the pixel lies level with the straight part
// of the outline (qx <= min(qy, 0)), the distance is qy - radius whatever the
// column, so that middle run is one span of constant coverage; the formula
// runs per pixel only towards the ends. qx only falls and then rises along a
// row, so the run is found by walking in from both ends.
template <class Cover>
void ShapeRow(const RoundShape& s, uint32_t* row, int r, int a, int b, Colour colour,
              const Cover& cover) {
  const float qy = std::fabs(static_cast<float>(r) + 0.5f - s.cy) - (s.half_h - s.radius);
  const float level = std::min(qy, 0.0f);
  const auto qx = [&](int c) {
    return std::fabs(static_cast<float>(c) + 0.5f - s.cx) - (s.half_w - s.radius);
  };
  for (; a < b && !(qx(a) <= level); ++a) BlendPixel(row + a, colour, cover(s.Distance(a, r)));
  for (; b > a && !(qx(b - 1) <= level); --b)
    BlendPixel(row + b - 1, colour, cover(s.Distance(b - 1, r)));
  if (a < b)
    BlendSpan(row + a, row + b, colour, cover(std::max(qy, 0.0f) + std::min(qy, 0.0f) - s.radius));
}

bool MakeShape(float offset_x, float offset_y, float scale, float x, float y, float w, float h,
               float radius, RoundShape* s) {
  s->x0 = offset_x + scale * x;
  const float width = scale * w;
  s->x1 = s->x0 + width;
  s->y0 = offset_y + scale * y;
  const float height = scale * h;
  s->y1 = s->y0 + height;
  s->radius = std::min(scale * radius, std::min(width, height) / 2.0f);
  s->half_w = width / 2.0f;
  s->half_h = height / 2.0f;
  s->cx = s->x0 + s->half_w;
  s->cy = s->y0 + s->half_h;
  return AllFinite({s->x0, s->x1, s->y0, s->y1, width, height, s->radius, s->cx, s->cy});
}

}  // namespace

void Canvas::FillRoundRect(Colour colour, float x, float y, float w, float h, float radius,
                           float alpha) {
  FoldCall(kOpFillRoundRect, colour, {x, y, w, h, radius, alpha});
  if (Deferred()) return;
  RoundShape s;
  if (!MakeShape(offset_x_, offset_y_, scale_, x, y, w, h, radius, &s)) return;
  int row_first, row_last, col_first, col_last;
  if (!SpanInside(std::floor(s.y0), std::ceil(s.y1), clip_.y0, clip_.y1, &row_first, &row_last))
    return;
  const float c0 = std::floor(s.x0);
  const float c1 = std::ceil(s.x1);
  if (!SpanInside(c0, c1, clip_.x0, clip_.x1, &col_first, &col_last)) return;

  const float straight_top = s.y0 + 1.0f + s.radius;
  const float straight_bottom = s.y1 - 1.0f - s.radius;
  const float left_cover = alpha * (std::min(s.x1, c0 + 1.0f) - s.x0);
  const float right_cover = alpha * (s.x1 - std::max(c1 - 1.0f, s.x0));
  for (int r = row_first; r < row_last; ++r) {
    uint32_t* row = pixels_ + static_cast<ptrdiff_t>(r) * stride_;
    const float centre = static_cast<float>(r) + 0.5f;
    if (centre > straight_top && centre < straight_bottom) {
      // A one-column shape takes its left-edge coverage once.
      int c = col_first;
      if (static_cast<float>(c) == c0) BlendPixel(row + c++, colour, left_cover);
      const int middle_end = static_cast<float>(col_last) == c1 ? col_last - 1 : col_last;
      BlendSpan(row + c, row + middle_end, colour, alpha);
      if (middle_end < col_last && middle_end >= c) BlendPixel(row + middle_end, colour, right_cover);
      continue;
    }
    ShapeRow(s, row, r, col_first, col_last, colour,
             [alpha](float d) { return Clamp01(0.5f - d) * alpha; });
  }
}

void Canvas::StrokeRoundRect(Colour colour, float x, float y, float w, float h, float radius,
                             float thickness, float alpha) {
  FoldCall(kOpStrokeRoundRect, colour, {x, y, w, h, radius, thickness, alpha});
  if (Deferred()) return;
  RoundShape s;
  if (!MakeShape(offset_x_, offset_y_, scale_, x, y, w, h, radius, &s)) return;
  const float stroke = std::max(scale_ * thickness, 1.0f);
  if (!std::isfinite(stroke)) return;
  const float half = stroke / 2.0f;
  const auto cover = [half, alpha](float d) {
    return Clamp01(half + 0.5f - std::fabs(d + half)) * alpha;
  };

  int row_first, row_last;
  if (!SpanInside(std::floor(s.y0) - 1.0f, std::ceil(s.y1) + 1.0f, clip_.y0, clip_.y1, &row_first,
                  &row_last))
    return;
  // Column spans are inclusive in the layout of the shape; as half-open
  // ranges: whole rows, the left band and the right band.
  const float full_first = std::floor(s.x0) - 1.0f;
  const float full_end = std::ceil(s.x1) + 1.0f;
  const float left_end = std::min(std::ceil(s.x0 + stroke), std::ceil(s.x1)) + 1.0f;
  const float right_first = std::max(std::floor(s.x1 - stroke) - 1.0f, std::ceil(s.x0 + stroke) + 1.0f);
  const float m = std::max(stroke, s.radius);
  const float top = s.y0 + 1.0f + m;
  const float bottom = s.y1 - 1.0f - m;

  const auto run = [&](int r, float first, float end) {
    int a, b;
    if (!SpanInside(first, end, clip_.x0, clip_.x1, &a, &b)) return;
    ShapeRow(s, pixels_ + static_cast<ptrdiff_t>(r) * stride_, r, a, b, colour, cover);
  };
  for (int r = row_first; r < row_last; ++r) {
    const float centre = static_cast<float>(r) + 0.5f;
    if (centre <= top || centre >= bottom) {
      run(r, full_first, full_end);
    } else {
      run(r, full_first, left_end);
      run(r, right_first, full_end);
    }
  }
}

}  // namespace talv
