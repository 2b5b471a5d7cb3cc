#include <algorithm>
#include <cmath>

#include "ui/canvas.h"
#include "ui/pixel_blend.h"

namespace talv {

namespace {

constexpr float kTurn = 6.2831855f;
constexpr float kFullArcSpan = 6.2830853f;

// Row culling for round shapes: their coverage reaches zero half a pixel
// beyond the edge, so skipping pixels whose centres lie farther than
// kBeyondEdge beyond it changes no output: the 1/64 above the half pixel
// dwarfs float rounding, and a coverage below 1/256 writes nothing anyway.
// Spans are computed in double so that huge shapes cannot overflow.
constexpr double kBeyondEdge = 0.515625;

// Columns whose pixel centres lie within `reach` of x = centre, cut to
// [first, end); false when none.
bool ReachSpan(double centre, double reach, int first, int end, int* a, int* b) {
  const double lo = std::max(std::floor(centre - reach - 0.5), static_cast<double>(first));
  const double hi = std::min(std::ceil(centre + reach - 0.5) + 1.0, static_cast<double>(end));
  if (!(lo < hi)) return false;
  *a = static_cast<int>(lo);
  *b = static_cast<int>(hi);
  return true;
}

// Device coordinates beyond this are not drawn as they are: the segment is cut
// to the clip first, or float products of its length would overflow.
constexpr float kFar = 1048576.0f;

// Cuts the segment to the box (Cohen-Sutherland). Each moved end point is
// interpolated from the other one, so a segment with one ordinary end keeps
// its direction precisely. False when nothing of it lies in the box.
bool CutSegment(double box_x0, double box_y0, double box_x1, double box_y1, double* x0, double* y0,
                double* x1, double* y1) {
  const auto code = [&](double x, double y) {
    return (x < box_x0 ? 1 : 0) | (x > box_x1 ? 2 : 0) | (y < box_y0 ? 4 : 0) | (y > box_y1 ? 8 : 0);
  };
  for (int pass = 0; pass < 4; ++pass) {
    const int c0 = code(*x0, *y0);
    const int c1 = code(*x1, *y1);
    if ((c0 | c1) == 0) return true;
    if ((c0 & c1) != 0) return false;
    const bool first = c0 != 0;
    double* px = first ? x0 : x1;
    double* py = first ? y0 : y1;
    const double qx = first ? *x1 : *x0;
    const double qy = first ? *y1 : *y0;
    const int c = first ? c0 : c1;
    if (c & 3) {
      const double edge = (c & 1) ? box_x0 : box_x1;
      *py = qy + (*py - qy) * ((edge - qx) / (*px - qx));
      *px = edge;
    } else {
      const double edge = (c & 4) ? box_y0 : box_y1;
      *px = qx + (*px - qx) * ((edge - qy) / (*py - qy));
      *py = edge;
    }
  }
  return code(*x0, *y0) == 0 && code(*x1, *y1) == 0;
}

// The squared distance to the segment (device coordinates, half width h)
// of every pixel inside the clip that it may cover, handed to plot(row,
// column, squared distance); SegmentCoverage turns it into coverage.
template <typename Plot>
void CoverSegment(const ClipRect& clip, float px0, float py0, float px1, float py1, float h,
                  Plot&& plot) {
  if (!AllFinite({px0, py0, px1, py1, h})) return;
  if (std::max({std::fabs(px0), std::fabs(py0), std::fabs(px1), std::fabs(py1)}) > kFar) {
    // The cut ends lie beyond the clip by more than the caps reach, so the
    // visible pixels keep their distances.
    const double margin = static_cast<double>(h) + 2.0;
    double ax = px0, ay = py0, bx = px1, by = py1;
    if (!CutSegment(clip.x0 - margin, clip.y0 - margin, clip.x1 + margin, clip.y1 + margin, &ax,
                    &ay, &bx, &by))
      return;
    px0 = static_cast<float>(ax);
    py0 = static_cast<float>(ay);
    px1 = static_cast<float>(bx);
    py1 = static_cast<float>(by);
  }

  int row_first, row_last, col_first, col_last;
  if (!SpanInside(std::floor(std::min(py0, py1) - h - 1.0f), std::ceil(std::max(py0, py1) + h + 1.0f),
                  clip.y0, clip.y1, &row_first, &row_last))
    return;
  if (!SpanInside(std::floor(std::min(px0, px1) - h - 1.0f), std::ceil(std::max(px0, px1) + h + 1.0f),
                  clip.x0, clip.x1, &col_first, &col_last))
    return;

  const float dx = px1 - px0;
  const float dy = py1 - py0;
  const float length2 = dx * dx + dy * dy;
  if (!std::isfinite(length2)) return;
  const float inverse = length2 <= 0.000001f ? 0.0f : 1.0f / length2;
  // Pixels farther than h + 0.5 get no coverage: told by the squared
  // distance, with a margin far above its rounding, before the root.
  const float uncovered = (h + 0.5f) * (h + 0.5f) * 1.00001f;
  // Per row, only the columns near the infinite line through the segment.
  const bool cull = inverse > 0.0f && dy != 0.0f;
  const double reach = cull ? (static_cast<double>(h) + kBeyondEdge) * std::sqrt(static_cast<double>(length2)) /
                                  std::fabs(static_cast<double>(dy))
                            : 0.0;

  for (int line = row_first; line < row_last; ++line) {
    const float py = static_cast<float>(line) + 0.5f;
    int a = col_first, b = col_last;
    if (cull) {
      const double cross = px0 + (static_cast<double>(py) - py0) * dx / dy;
      if (!ReachSpan(cross, reach, col_first, col_last, &a, &b)) continue;
    }
    for (int c = a; c < b; ++c) {
      const float px = static_cast<float>(c) + 0.5f;
      const float t = std::clamp(((px - px0) * dx + (py - py0) * dy) * inverse, 0.0f, 1.0f);
      const float ex = px - (px0 + t * dx);
      const float ey = py - (py0 + t * dy);
      const float e2 = ex * ex + ey * ey;
      if (e2 > uncovered) continue;
      plot(line, c, e2);
    }
  }
}

// Falls as the squared distance grows: the nearest of several segments
// gives a pixel its largest coverage.
float SegmentCoverage(float h, float distance2) {
  return Clamp01(h - std::sqrt(distance2) + 0.5f);
}

// The rows of a round shape centred at (x, y): for each row whose pixel
// centres come within `outer` of the centre, row(line, py, dy, dy2, a, b)
// with the row's centre height py, its distance dy (squared dy2) and the
// columns a .. b-1 in reach.
template <typename Row>
void RoundRows(float x, float y, double outer, int row_first, int row_last, int col_first, int col_last,
               Row&& row) {
  for (int line = row_first; line < row_last; ++line) {
    const float py = static_cast<float>(line) + 0.5f;
    const float dy = py - y;
    const double dy2 = static_cast<double>(dy) * dy;
    if (dy2 > outer * outer) continue;
    int a, b;
    if (!ReachSpan(x, std::sqrt(outer * outer - dy2), col_first, col_last, &a, &b)) continue;
    row(line, py, dy, dy2, a, b);
  }
}

}  // namespace

void Canvas::Line(Colour colour, float x0, float y0, float x1, float y1, float thickness,
                  float alpha) {
  FoldCall(kOpLine, colour, {x0, y0, x1, y1, thickness, alpha});
  if (Deferred()) return;
  const float h = std::max(scale_ * thickness, 0.8f) / 2.0f;
  CoverSegment(clip_, offset_x_ + scale_ * x0, offset_y_ + scale_ * y0, offset_x_ + scale_ * x1,
               offset_y_ + scale_ * y1, h, [&](int line, int c, float distance2) {
                 BlendPixel(pixels_ + static_cast<ptrdiff_t>(line) * stride_ + c, colour,
                            SegmentCoverage(h, distance2) * alpha);
               });
}

void Canvas::PointsBox(const float* points, int count, float* lo_x, float* lo_y, float* hi_x,
                       float* hi_y) const {
  *lo_x = *lo_y = INFINITY;
  *hi_x = *hi_y = -INFINITY;
  for (int k = 0; k < count; ++k) {
    const float x = offset_x_ + scale_ * points[2 * k];
    const float y = offset_y_ + scale_ * points[2 * k + 1];
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    *lo_x = std::min(*lo_x, x);
    *hi_x = std::max(*hi_x, x);
    *lo_y = std::min(*lo_y, y);
    *hi_y = std::max(*hi_y, y);
  }
}

void Canvas::Polyline(const float* points, int count, Colour colour, float thickness, float alpha) {
  if (points == nullptr) return;
  FoldCall(kOpPolyline, colour, {static_cast<float>(count), thickness, alpha});
  for (int k = 0; k < 2 * count; ++k) FoldNumber(points[k]);
  if (Deferred(points, count) || count < 2) return;
  const float h = std::max(scale_ * thickness, 0.8f) / 2.0f;
  if (!std::isfinite(h)) return;
  // One path: each pixel takes the coverage of its nearest segment and is
  // blended once, so joints are no brighter than the line, and a scope of
  // short segments costs one blend and one root per pixel. The pixels'
  // nearest squared distances gather in a box around the finite points, cut
  // to the clip.
  float lo_x, lo_y, hi_x, hi_y;
  PointsBox(points, count, &lo_x, &lo_y, &hi_x, &hi_y);
  ClipRect box;
  if (!SpanInside(std::floor(lo_y - h - 1.0f), std::ceil(hi_y + h + 1.0f), clip_.y0, clip_.y1,
                  &box.y0, &box.y1) ||
      !SpanInside(std::floor(lo_x - h - 1.0f), std::ceil(hi_x + h + 1.0f), clip_.x0, clip_.x1,
                  &box.x0, &box.x1))
    return;
  const int box_w = box.x1 - box.x0;
  cover_.assign(static_cast<size_t>(box_w) * static_cast<size_t>(box.y1 - box.y0), INFINITY);
  for (int k = 0; k + 1 < count; ++k) {
    CoverSegment(box, offset_x_ + scale_ * points[2 * k], offset_y_ + scale_ * points[2 * k + 1],
                 offset_x_ + scale_ * points[2 * k + 2], offset_y_ + scale_ * points[2 * k + 3], h,
                 [&](int line, int c, float distance2) {
                   float& cell = cover_[static_cast<size_t>(line - box.y0) * box_w + (c - box.x0)];
                   cell = std::min(cell, distance2);
                 });
  }
  const float* cell = cover_.data();
  for (int line = box.y0; line < box.y1; ++line) {
    uint32_t* row = pixels_ + static_cast<ptrdiff_t>(line) * stride_;
    for (int c = box.x0; c < box.x1; ++c, ++cell)
      if (*cell != INFINITY) BlendPixel(row + c, colour, SegmentCoverage(h, *cell) * alpha);
  }
}

void Canvas::Circle(Colour colour, float cx, float cy, float r, float thickness, float alpha) {
  Arc(colour, cx, cy, r, 0.0f, kTurn, thickness, alpha);
}

void Canvas::Arc(Colour colour, float cx, float cy, float r, float angle0, float angle1,
                 float thickness, float alpha) {
  FoldCall(kOpArc, colour, {cx, cy, r, angle0, angle1, thickness, alpha});
  if (Deferred()) return;
  const float x = offset_x_ + scale_ * cx;
  const float y = offset_y_ + scale_ * cy;
  const float radius = scale_ * r;
  const float h = std::max(scale_ * thickness, 0.8f) / 2.0f;
  if (!AllFinite({x, y, radius, h, angle0, angle1})) return;
  const float lo = std::min(angle0, angle1);
  const float hi = std::max(angle0, angle1);

  int row_first, row_last, col_first, col_last;
  if (!SpanInside(std::floor(y - 1.0f - (h + radius)), std::ceil(y + h + 1.0f + radius), clip_.y0,
                  clip_.y1, &row_first, &row_last))
    return;
  if (!SpanInside(std::floor(x - 1.0f - (h + radius)), std::ceil(x + h + 1.0f + radius), clip_.x0,
                  clip_.x1, &col_first, &col_last))
    return;

  const bool partial = hi - lo < kFullArcSpan;
  const float end0_x = x + radius * std::sin(lo);
  const float end0_y = y - radius * std::cos(lo);
  const float end1_x = x + radius * std::sin(hi);
  const float end1_y = y - radius * std::cos(hi);
  const double outer = static_cast<double>(radius) + h + kBeyondEdge;
  const double inner = static_cast<double>(radius) - h - kBeyondEdge;
  if (outer <= 0.0) return;

  // Most pixels of a partial arc lie clearly inside or outside its angles:
  // the cosine of their angle to the middle of the arc tells, and atan2 is
  // left to those within kAngleMargin of an end. The margin dwarfs the
  // rounding of the angle unwinding for angles of ordinary size; larger
  // angles always take atan2.
  constexpr float kAngleMargin = 0.001f;
  const float half_span = (hi - lo) / 2.0f;
  const float middle = lo + half_span;
  const bool classify = partial && std::fabs(lo) <= 64.0f && std::fabs(hi) <= 64.0f;
  const float middle_x = std::sin(middle);
  const float middle_y = std::cos(middle);
  // Where the cosine is flat (tiny or nearly full arcs) it cannot tell.
  const float cos_inside = half_span > 0.01f ? std::cos(half_span - kAngleMargin) : 2.0f;
  const float cos_outside = half_span < 3.1f ? std::cos(half_span + kAngleMargin) : -2.0f;

  const float ends_uncovered = (h + 0.5f) * (h + 0.5f) * 1.0001f;
  const auto pixel = [&](uint32_t* row, int c, float dy, float py) {
    const float px = static_cast<float>(c) + 0.5f;
    const float dx = px - x;
    const float distance = std::sqrt(dx * dx + dy * dy);
    float e = std::fabs(distance - radius);
    if (e > h + 1.0f) return;
    if (partial) {
      const float cosine = classify ? (dx * middle_x - dy * middle_y) / distance : 0.0f;
      bool outside = classify && cosine < cos_outside;
      if (!outside && !(classify && cosine > cos_inside)) {
        float theta = std::atan2(dx, -dy);
        if (theta < lo) {
          theta += std::ceil((lo - theta) * 0.15915494f) * kTurn;
        } else if (theta - lo >= kTurn) {
          // Only with lo below -pi: unwound downwards too, or the arc would
          // lose every pixel above its span.
          theta -= std::floor((theta - lo) * 0.15915494f) * kTurn;
        }
        outside = theta > hi;
      }
      if (outside) {
        // Most pixels beside the arc lie clearly beyond both round ends:
        // told by the squared distances, with a margin far above their
        // rounding, before the roots.
        const float a0 = px - end0_x, b0 = py - end0_y, a1 = px - end1_x, b1 = py - end1_y;
        if (std::min(a0 * a0 + b0 * b0, a1 * a1 + b1 * b1) > ends_uncovered) return;
        e = std::min(std::hypot(a0, b0), std::hypot(a1, b1));
      }
    }
    BlendPixel(row + c, colour, Clamp01(h - e + 0.5f) * alpha);
  };

  RoundRows(x, y, outer, row_first, row_last, col_first, col_last,
            [&](int line, float py, float dy, double dy2, int a, int b) {
    uint32_t* row = pixels_ + static_cast<ptrdiff_t>(line) * stride_;
    if (inner > 0.0 && dy2 < inner * inner) {
      // Skip the hole of the ring: centres closer than `inner` to the centre.
      const double hole = std::sqrt(inner * inner - dy2);
      const int left_end = static_cast<int>(std::clamp(std::floor(x - hole - 0.5) + 1.0,
                                                       static_cast<double>(a), static_cast<double>(b)));
      const int right_first = static_cast<int>(std::clamp(std::ceil(x + hole - 0.5),
                                                          static_cast<double>(left_end), static_cast<double>(b)));
      for (int c = a; c < left_end; ++c) pixel(row, c, dy, py);
      for (int c = right_first; c < b; ++c) pixel(row, c, dy, py);
    } else {
      for (int c = a; c < b; ++c) pixel(row, c, dy, py);
    }
  });
}

void Canvas::Disc(Colour colour, float cx, float cy, float r, float alpha) {
  FoldCall(kOpDisc, colour, {cx, cy, r, alpha});
  if (Deferred()) return;
  const float x = offset_x_ + scale_ * cx;
  const float y = offset_y_ + scale_ * cy;
  const float radius = scale_ * r;
  if (!AllFinite({x, y, radius})) return;
  int row_first, row_last, col_first, col_last;
  if (!SpanInside(std::floor(y - radius - 1.0f), std::ceil(y + radius + 1.0f), clip_.y0, clip_.y1,
                  &row_first, &row_last))
    return;
  if (!SpanInside(std::floor(x - radius - 1.0f), std::ceil(x + radius + 1.0f), clip_.x0, clip_.x1,
                  &col_first, &col_last))
    return;
  const double outer = static_cast<double>(radius) + kBeyondEdge;
  if (outer <= 0.0) return;

  RoundRows(x, y, outer, row_first, row_last, col_first, col_last,
            [&](int line, float, float dy, double, int a, int b) {
    uint32_t* row = pixels_ + static_cast<ptrdiff_t>(line) * stride_;
    for (int c = a; c < b; ++c) {
      const float dx = static_cast<float>(c) + 0.5f - x;
      BlendPixel(row + c, colour, Clamp01(radius - std::sqrt(dx * dx + dy * dy) + 0.5f) * alpha);
    }
  });
}

}  // namespace talv
