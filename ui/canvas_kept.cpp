/*
 * Records a frame's drawing calls instead of drawing them, then redraws only the tiles whose calls
 * differ from the last frame's. BindKept starts a frame by hiding the pixel pointer, so the shape
 * methods, which ask Deferred first, get stored and hashed into a key for the tiles they may
 * touch. Finish compares those keys with the ones last shown, joins changed tiles into rectangles,
 * puts the pointer back and replays the stored calls inside each. It returns the rectangles whose
 * pixels really changed. Pixels must stay untouched between frames, since tiles with equal keys
 * are not redrawn.
 */
#include <algorithm>
#include <cmath>

#include "ui/canvas.h"
#include "ui/pixel_blend.h"

// A kind of call that kept frames neither box nor replay would vanish from
// them while whole frames draw it: it must not build, warnings as errors or
// not.
#pragma GCC diagnostic error "-Wswitch"

namespace talv {

namespace {

constexpr int kTile = 1 << 4;

// Ranges are half-open, so boxes that only share an edge, such as columns 0..16 and 16..32, do not
// overlap.
bool Overlap(const ClipRect& a, const ClipRect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// An empty outer box holds no non-empty inner one, so a call without a hole is never skipped on
// its account.
bool Inside(const ClipRect& inner, const ClipRect& outer) {
  return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 &&
         inner.y1 <= outer.y1;
}

// The whole pixels of [x0, x1) x [y0, y1), kept within int range; empty
// when that is nothing or not finite.
ClipRect InnerPixels(float x0, float y0, float x1, float y1) {
  // Below this limit the casts to int are defined.
  constexpr float kLimit = 1073741824.0f;  // 2^30
  // Rounds inwards, 2.3..7.8 giving 3..7: a hole one pixel too large would leave out pixels the
  // shape does draw.
  const float a = std::ceil(x0), b = std::floor(x1), c = std::ceil(y0), d = std::floor(y1);
  // The comparisons are negated so that a NaN fails them and yields the empty box.
  if (!(a < b) || !(c < d) || !(std::fabs(a) < kLimit) || !(std::fabs(b) < kLimit) ||
      !(std::fabs(c) < kLimit) || !(std::fabs(d) < kLimit))
    return ClipRect{};
  return ClipRect{static_cast<int>(a), static_cast<int>(c), static_cast<int>(b),
                  static_cast<int>(d)};
}

}  // namespace

void Canvas::BindKept(uint32_t* pixels, int width, int height, int stride) {
  // Compared before Bind takes the new values. A different buffer or layout makes the old keys
  // worthless, and Finish then redraws everything.
  const bool same = kept_valid_ && pixels == kept_pixels_ && width == width_ &&
                    height == height_ && stride == stride_;
  Bind(pixels, width, height, stride);
  if (pixels_ == nullptr) return;
  kept_valid_ = same;
  kept_pixels_ = pixels;
  // A null pointer together with keeping_ is what makes Deferred store calls rather than let them
  // draw.
  pixels_ = nullptr;
  keeping_ = true;
  calls_.clear();
  kept_points_.clear();
  kept_text_.clear();
  // Rounded up, so a partial tile at the edge gets a key too: a width of 40 needs (40 + 15) / 16 =
  // 3 tiles.
  tiles_x_ = (width + kTile - 1) / kTile;
  tiles_y_ = (height + kTile - 1) / kTile;
  tile_keys_.assign(static_cast<size_t>(tiles_x_) * tiles_y_, 0);
}

// Finds the device pixels a call may touch, cut to the clip, and a hole within them that it surely
// leaves alone. Both must err towards more pixels drawn: a box too small or a hole too large
// leaves stale pixels behind. False means the call reaches nothing in the clip.
bool Canvas::CallBox(const float* points, int count, float text_width, ClipRect* box,
                     ClipRect* hole) const {
  const float* v = pending_.values;
  *hole = ClipRect{};
  // Every kind below sets these; anything else would cover the whole clip.
  float x0 = -INFINITY, y0 = -INFINITY, x1 = INFINITY, y1 = INFINITY;
  // Every shape's coverage ends within a pixel or two of its outline; the
  // margins only need to be generous.
  float margin = 2.0f;
  switch (static_cast<Op>(pending_.op)) {
    case kOpClear:
      *box = ClipRect{0, 0, width_, height_};
      return true;
    case kOpFillRect:
    case kOpFillRoundRect:
    case kOpStrokeRoundRect:
      x0 = offset_x_ + scale_ * v[0];
      y0 = offset_y_ + scale_ * v[1];
      x1 = x0 + scale_ * v[2];
      y1 = y0 + scale_ * v[3];
      // With scale 1, edges at 10 and 110, radius 8 and thickness 1, the band is 8 + 2 = 10 and
      // the hole runs from 20 to 100.
      if (pending_.op == kOpStrokeRoundRect) {
        // The outline stays within its width, or its corners' radius, of the
        // edges.
        const float band = std::max(std::max(scale_ * v[5], 1.0f), scale_ * v[4]) + margin;
        *hole = InnerPixels(std::min(x0, x1) + band, std::min(y0, y1) + band,
                            std::max(x0, x1) - band, std::max(y0, y1) - band);
      }
      break;
    case kOpLine:
      x0 = offset_x_ + scale_ * v[0];
      y0 = offset_y_ + scale_ * v[1];
      x1 = offset_x_ + scale_ * v[2];
      y1 = offset_y_ + scale_ * v[3];
      margin += std::max(scale_ * v[4], 0.8f);
      break;
    case kOpPolyline:
      PointsBox(points, count < 2 ? 0 : count, &x0, &y0, &x1, &y1);
      margin += std::max(scale_ * v[1], 0.8f);
      break;
    case kOpArc:
    case kOpDisc: {
      const float width = pending_.op == kOpArc ? std::max(scale_ * v[5], 0.8f) : 0.0f;
      const float radius = scale_ * v[2];
      const float x = offset_x_ + scale_ * v[0];
      const float y = offset_y_ + scale_ * v[1];
      const float reach = std::fabs(radius) + width;
      x0 = x - reach;
      x1 = x + reach;
      y0 = y - reach;
      y1 = y + reach;
      // A ring leaves the square within its inner edge alone.
      const float inner = (radius - width - margin) * 0.7f;
      // The factor 0.7 is just under 1/sqrt(2), which keeps the square's corners inside the
      // circle: radius 52, width 10 and margin 2 leave 40, a half side of 28 and corners 39.6 from
      // the centre.
      if (pending_.op == kOpArc && inner > 0.0f)
        *hole = InnerPixels(x - inner, y - inner, x + inner, y + inner);
      break;
    }
    case kOpText: {
      // The text's width is in layout units and is scaled below, while PixelSize is added in
      // device pixels.
      const int align = static_cast<int>(v[1]);
      float left = v[3];
      if (align == kAlignRight) left -= text_width;
      if (align == kAlignCentre) left -= text_width / 2.0f;
      // Glyphs may reach a pixel size beyond the advances and the line.
      margin += static_cast<float>(PixelSize(v[2]));
      x0 = offset_x_ + scale_ * left;
      x1 = x0 + scale_ * text_width;
      y0 = offset_y_ + scale_ * v[4];
      y1 = y0 + 2.0f * static_cast<float>(PixelSize(v[2]));
      break;
    }
    case kOpPushClip:
    case kOpPopClip:
    case kOpCount:
      return false;  // never kept: a clip changes the calls that follow
  }
  // Taking min and max here lets shapes with negative width or height keep a proper box.
  return SpanInside(std::floor(std::min(x0, x1) - margin), std::ceil(std::max(x0, x1) + margin),
                    clip_.x0, clip_.x1, &box->x0, &box->x1) &&
         SpanInside(std::floor(std::min(y0, y1) - margin), std::ceil(std::max(y0, y1) + margin),
                    clip_.y0, clip_.y1, &box->y0, &box->y1);
}

// False tells the caller to draw now, true to return at once. The same methods thus record during
// a frame and draw during Replay, when the pointer is set and nothing is stored again.
bool Canvas::Deferred(const float* points, int count, std::string_view text, float text_width) {
  if (pixels_ != nullptr) return false;
  if (!keeping_) return true;
  Call& call = pending_;
  if (!CallBox(points, count, text_width, &call.box, &call.hole)) return true;
  // A clear ignores the current clip and covers the whole buffer.
  call.clip = call.op == kOpClear ? call.box : clip_;
  call.data = call.size = 0;
  if (points != nullptr) {
    // Offsets rather than pointers, because the shared stores may move as they grow.
    call.data = static_cast<uint32_t>(kept_points_.size());
    call.size = static_cast<uint32_t>(2 * count);
    kept_points_.insert(kept_points_.end(), points, points + 2 * count);
  } else if (!text.empty()) {
    call.data = static_cast<uint32_t>(kept_text_.size());
    call.size = static_cast<uint32_t>(text.size());
    kept_text_.append(text);
  }
  calls_.push_back(call);
  // What the call does to a tile depends on its arguments and its clip.
  const ClipRect& c = call.clip;
  // The inner casts to 32 bits stop a negative low half from spreading its sign over the high
  // half.
  const uint64_t word =
      Mix(Mix(call_key_, static_cast<uint64_t>(static_cast<uint32_t>(c.x0)) << 32 |
                             static_cast<uint32_t>(c.y0)),
          static_cast<uint64_t>(static_cast<uint32_t>(c.x1)) << 32 | static_cast<uint32_t>(c.y1));
  // A ring touches only the tiles its band of radii crosses.
  const float* v = call.values;
  const double ring_x = offset_x_ + static_cast<double>(scale_) * v[0];
  const double ring_y = offset_y_ + static_cast<double>(scale_) * v[1];
  const double radius = static_cast<double>(scale_) * v[2];
  const double band =
      call.op == kOpArc ? std::max(static_cast<double>(scale_) * v[5], 0.8) + 2.0 : 0.0;
  const bool ring =
      call.op == kOpArc && std::isfinite(ring_x + ring_y + radius + band) && radius > 0.0;
  // Compares the tile's nearest and farthest points with the band. For radius 30 and band 2.8
  // around the origin, tile 0..16 has its far corner at 22.6, short of 27.2, and is left out.
  // Angles are not considered, so a partial arc marks the tiles of its full ring.
  const auto crossed = [&](const ClipRect& t) {
    const double inner = std::max(radius - band, 0.0);
    const double outer = radius + band;
    const double near_x = std::max({t.x0 - ring_x, ring_x - t.x1, 0.0});
    const double near_y = std::max({t.y0 - ring_y, ring_y - t.y1, 0.0});
    const double far_x = std::max(std::fabs(t.x0 - ring_x), std::fabs(t.x1 - ring_x));
    const double far_y = std::max(std::fabs(t.y0 - ring_y), std::fabs(t.y1 - ring_y));
    return near_x * near_x + near_y * near_y <= outer * outer &&
           far_x * far_x + far_y * far_y >= inner * inner;
  };
  const ClipRect& b = call.box;
  // The ends are exclusive, hence the - 1: a box ending at 32 stops at tile 1.
  for (int ty = b.y0 / kTile; ty <= (b.y1 - 1) / kTile; ++ty) {
    uint64_t* row = tile_keys_.data() + static_cast<size_t>(ty) * tiles_x_;
    for (int tx = b.x0 / kTile; tx <= (b.x1 - 1) / kTile; ++tx) {
      const ClipRect tile{tx * kTile, ty * kTile, (tx + 1) * kTile, (ty + 1) * kTile};
      if (!Inside(tile, call.hole) && (!ring || crossed(tile))) row[tx] = Mix(row[tx], word);
    }
  }
  return true;
}

const std::vector<ClipRect>& Canvas::Finish() {
  damage_.clear();
  if (!keeping_) return damage_;
  keeping_ = false;
  const bool all = !kept_valid_ || shown_keys_.size() != tile_keys_.size();
  // Runs of changed tiles along each row, each grown down over the run of
  // the row below when that has the same columns.
  for (int ty = 0; ty < tiles_y_; ++ty) {
    const size_t first_here = damage_.size();
    const size_t at = static_cast<size_t>(ty) * tiles_x_;
    for (int tx = 0; tx < tiles_x_;) {
      if (!all && tile_keys_[at + tx] == shown_keys_[at + tx]) {
        ++tx;
        continue;
      }
      int end = tx + 1;
      while (end < tiles_x_ && (all || tile_keys_[at + end] != shown_keys_[at + end])) ++end;
      const ClipRect run{tx * kTile, ty * kTile, std::min(end * kTile, width_),
                         std::min((ty + 1) * kTile, height_)};
      bool grown = false;
      // Only rectangles from earlier rows are candidates. Columns 32..64 changed in rows 16..32
      // and 32..48 become one rectangle, 16..48 high.
      for (size_t i = 0; i < first_here && !grown; ++i) {
        ClipRect& r = damage_[i];
        if (r.x0 == run.x0 && r.x1 == run.x1 && r.y1 == run.y0) {
          r.y1 = run.y1;
          grown = true;
        }
      }
      if (!grown) damage_.push_back(run);
      tx = end;
    }
  }

  pixels_ = kept_pixels_;
  // Replay runs the drawing methods again and they fold their calls again, so the frame's key is
  // put back afterwards.
  const uint64_t key = key_;
  for (ClipRect& area : damage_) {
    const int w = area.x1 - area.x0;
    const size_t size = static_cast<size_t>(w) * (area.y1 - area.y0);
    if (was_.size() < size) was_.resize(size);
    // Changed needs the old pixels, which Replay is about to overwrite.
    for (int r = area.y0; r < area.y1; ++r)
      std::copy_n(pixels_ + static_cast<ptrdiff_t>(r) * stride_ + area.x0, w,
                  was_.data() + static_cast<size_t>(r - area.y0) * w);
    Replay(area);
    area = Changed(area);
  }
  key_ = key;
  // Different calls can still give the same pixels; such areas come back empty and are dropped.
  damage_.erase(std::remove_if(damage_.begin(), damage_.end(),
                               [](const ClipRect& r) { return r.x0 >= r.x1; }),
                damage_.end());
  pixels_ = nullptr;
  clip_ = ClipRect{};
  // The new keys become the reference for the next frame; BindKept refills the other vector.
  shown_keys_.swap(tile_keys_);
  kept_valid_ = true;
  return damage_;
}

ClipRect Canvas::Changed(const ClipRect& area) const {
  const int w = area.x1 - area.x0;
  // Starts inside out, so the first differing row sets all its sides.
  ClipRect changed{area.x1, area.y1, area.x0, area.y0};
  for (int r = area.y0; r < area.y1; ++r) {
    const uint32_t* now = pixels_ + static_cast<ptrdiff_t>(r) * stride_ + area.x0;
    const uint32_t* was = was_.data() + static_cast<size_t>(r - area.y0) * w;
    if (std::equal(now, now + w, was)) continue;
    // The row is known to differ, which is what stops both scans below. Differences at columns 3
    // and 9 give a = 3 and b = 10.
    int a = 0, b = w;
    while (now[a] == was[a]) ++a;
    while (now[b - 1] == was[b - 1]) --b;
    changed = ClipRect{std::min(changed.x0, area.x0 + a), std::min(changed.y0, r),
                       std::max(changed.x1, area.x0 + b), r + 1};
  }
  return changed.x0 < changed.x1 ? changed : ClipRect{};
}

// Draws the stored calls in their original order, cut to the area. It does not reset the area
// first, so translucent calls blend over the last frame's pixels unless something opaque precedes
// them. Calls hold layout coordinates, so scale and offset must still be those they were recorded
// with.
void Canvas::Replay(const ClipRect& area) {
  for (const Call& call : calls_) {
    if (!Overlap(call.box, area) || Inside(area, call.hole)) continue;
    clip_ = ClipRect{std::max(call.clip.x0, area.x0), std::max(call.clip.y0, area.y0),
                     std::min(call.clip.x1, area.x1), std::min(call.clip.y1, area.y1)};
    const float* v = call.values;
    const Colour colour = call.colour;
    switch (static_cast<Op>(call.op)) {
      case kOpClear:
        for (int r = clip_.y0; r < clip_.y1; ++r) {
          uint32_t* row = pixels_ + static_cast<ptrdiff_t>(r) * stride_;
          FillSpan(row + clip_.x0, row + clip_.x1, colour);
        }
        break;
      case kOpFillRect: FillRect(colour, v[0], v[1], v[2], v[3], v[4]); break;
      case kOpFillRoundRect: FillRoundRect(colour, v[0], v[1], v[2], v[3], v[4], v[5]); break;
      case kOpStrokeRoundRect:
        StrokeRoundRect(colour, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
        break;
      case kOpLine: Line(colour, v[0], v[1], v[2], v[3], v[4], v[5]); break;
      case kOpPolyline:
        // The point count comes from the stored size, not from v[0], which holds it as a float and
        // is exact only up to 2^24.
        Polyline(kept_points_.data() + call.data, static_cast<int>(call.size / 2), colour, v[1],
                 v[2]);
        break;
      case kOpArc: Arc(colour, v[0], v[1], v[2], v[3], v[4], v[5], v[6]); break;
      case kOpDisc: Disc(colour, v[0], v[1], v[2], v[3]); break;
      case kOpText:
        DrawText(static_cast<FontFace>(static_cast<int>(v[0])),
                 std::string_view(kept_text_.data() + call.data, call.size), colour,
                 static_cast<int>(v[1]), v[2], v[3], v[4], v[5]);
        break;
      case kOpPushClip:
      case kOpPopClip:
      case kOpCount: break;
    }
  }
}

}  // namespace talv
