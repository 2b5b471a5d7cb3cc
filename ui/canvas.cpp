/*
 * Maps the logical drawing space onto a pixel buffer, fills rectangles with partial coverage at
 * their edges, and maintains the clip stack and the picture key. Bind or Sketch starts a frame by
 * restarting the key from the geometry. Each drawing primitive then folds its arguments before
 * asking Deferred whether to leave the pixels alone, so the key grows the same way whether or not
 * anything is painted. Clip calls are folded too, but they take effect at once in every mode.
 */
#include "ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/pixel_blend.h"

namespace talv {

namespace {

// Keeps a clip bound that may be huge or infinite within int range; the clip
// only narrows, so anything past the buffer behaves the same.
int ClipBound(float v) {
  // Converting a float outside int range is undefined, so the clamp comes before the cast. NaN
  // passes through a clamp, so callers must rule it out first.
  constexpr float kLimit = 1073741824.0f;  // 2^30
  return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

}  // namespace

Canvas::~Canvas() {
  // The fonts go last to first, then the clip stack, by member order.
}

void Canvas::Bind(uint32_t* pixels, int width, int height, int stride) {
  clip_stack_.clear();
  // Drawn on at once: no longer what the last kept frame left.
  keeping_ = false;
  kept_valid_ = false;
  if (pixels == nullptr || width <= 0 || height <= 0) {
    pixels_ = nullptr;
    width_ = height_ = stride_ = 0;
    scale_ = 1.0f;
    offset_x_ = offset_y_ = 0.0f;
    clip_ = ClipRect{};
    FoldGeometry();
    return;
  }
  pixels_ = pixels;
  width_ = width;
  height_ = height;
  stride_ = stride;
  // The factors are 1/640 and 1/480, and the smaller scale makes the whole space fit. A 1280 x 720
  // buffer gets scale 1.5, a 960-pixel-wide picture and a left offset of 160.
  scale_ = std::min(static_cast<float>(width) * 0.0015625f,
                    static_cast<float>(height) * 0.0020833334f);
  offset_x_ = (static_cast<float>(width) - 640.0f * scale_) / 2.0f;
  offset_y_ = (static_cast<float>(height) - 480.0f * scale_) / 2.0f;
  clip_ = ClipRect{0, 0, width, height};
  FoldGeometry();
}

// Size, scale and offsets are left as they were, so the key starts from the same value as after
// the last Bind and the two can be compared.
void Canvas::Sketch() {
  clip_stack_.clear();
  keeping_ = false;
  pixels_ = nullptr;
  clip_ = ClipRect{};
  FoldGeometry();
}

// Restarts the key, so it must run after the geometry is set. The stride is not folded: it changes
// where rows lie in memory, not the picture.
void Canvas::FoldGeometry() {
  key_ = 0x243F6A8885A308D3u;
  FoldWord(static_cast<uint64_t>(static_cast<uint32_t>(width_)) << 32 |
           static_cast<uint32_t>(height_));
  FoldCall(0, 0, {scale_, offset_x_, offset_y_});
}

// The picture key runs on across calls, while call_key_ restarts here and describes this call
// alone.
void Canvas::FoldCall(int op, Colour colour, std::initializer_list<float> values) {
  call_key_ = 0x13198A2E03707344u;
  FoldWord(static_cast<uint64_t>(op) << 32 | colour);
  for (float v : values) FoldNumber(v);
  if (!keeping_) return;
  pending_.op = op;
  pending_.colour = colour;
  // Only the first seven values are kept, and slots beyond those passed retain an earlier call's
  // numbers, so read just the ones the op supplies.
  std::copy_n(values.begin(), std::min<size_t>(values.size(), 7), pending_.values);
}

void Canvas::Clear(Colour colour) {
  FoldCall(kOpClear, colour, {});
  if (Deferred()) return;
  // One row filled, the others copied from it.
  FillSpan(pixels_, pixels_ + width_, colour);
  for (int r = 1; r < height_; ++r)
    std::memcpy(pixels_ + static_cast<ptrdiff_t>(r) * stride_, pixels_,
                static_cast<size_t>(width_) * sizeof(uint32_t));
}

void Canvas::FillRect(Colour colour, float x, float y, float w, float h, float alpha) {
  FoldCall(kOpFillRect, colour, {x, y, w, h, alpha});
  if (Deferred()) return;
  const float x0 = offset_x_ + scale_ * x;
  const float width = scale_ * w;
  const float x1 = x0 + width;
  const float y0 = offset_y_ + scale_ * y;
  const float y1 = y0 + scale_ * h;
  // Checked after scaling, because finite arguments can still overflow to infinity on the way to
  // device pixels.
  if (!AllFinite({x0, x1, y0, y1, width})) return;

  int row_first, row_last;
  if (!SpanInside(std::floor(y0), std::ceil(y1), clip_.y0, clip_.y1, &row_first, &row_last))
    return;
  const float c0 = std::floor(x0);
  const float c1 = std::ceil(x1);
  int col_first, col_last;
  if (!SpanInside(c0, c1, clip_.x0, clip_.x1, &col_first, &col_last)) return;
  // A rectangle within one column, such as 3.2 to 3.7, has both edges in the same pixel, so its
  // coverage is simply its width, 0.5.
  const bool single = c1 - c0 <= 1.0f;

  for (int r = row_first; r < row_last; ++r) {
    const float rf = static_cast<float>(r);
    // The share of this row that is covered: from 2.25 to 4, row 2 gets 0.75 and row 3 gets 1.
    const float v = std::min(y1, rf + 1.0f) - std::max(y0, rf);
    if (v <= 0.0f) continue;
    uint32_t* row = pixels_ + static_cast<ptrdiff_t>(r) * stride_;
    if (single) {
      BlendPixel(row + col_first, colour, width * alpha * v);
      continue;
    }
    const float inner = v * alpha;
    int c = col_first;
    // The left edge is partial only if the clip has not cut it off. From 3.25 to 6.5, column 3
    // gets 0.75, columns 4 and 5 are full and column 6 gets 0.5.
    if (static_cast<float>(c) == c0) {
      BlendPixel(row + c, colour, v * alpha * (std::min(x1, c0 + 1.0f) - x0));
      ++c;
    }
    // The last column only gets its edge coverage when the clip reaches it.
    const bool right_edge = static_cast<float>(col_last) == c1;
    const int middle_end = right_edge ? col_last - 1 : col_last;
    BlendSpan(row + c, row + middle_end, colour, inner);
    if (right_edge && middle_end >= c)
      BlendPixel(row + middle_end, colour, v * alpha * (x1 - std::max(c1 - 1.0f, x0)));
  }
}

void Canvas::StrokeRect(Colour colour, float x, float y, float w, float h, float thickness,
                        float alpha) {
  FillRect(colour, x, y, w, thickness, alpha);
  FillRect(colour, x, y + h - thickness, w, thickness, alpha);
  // The sides fit between the top and bottom bars, so a translucent outline does not blend its
  // corners twice.
  FillRect(colour, x, y + thickness, thickness, h - 2.0f * thickness, alpha);
  FillRect(colour, x + w - thickness, y + thickness, thickness, h - 2.0f * thickness, alpha);
}

void Canvas::PushClip(float x, float y, float w, float h) {
  FoldCall(kOpPushClip, 0, {x, y, w, h});
  // Saved before the rectangle is checked, so even one that cannot be placed has a level for its
  // PopClip to remove.
  clip_stack_.insert(clip_stack_.end(), {clip_.x0, clip_.y0, clip_.x1, clip_.y1});
  const float x0 = std::floor(offset_x_ + scale_ * x);
  const float y0 = std::floor(offset_y_ + scale_ * y);
  const float x1 = std::ceil(offset_x_ + scale_ * (x + w));
  const float y1 = std::ceil(offset_y_ + scale_ * (y + h));
  if (!AllFinite({x, y, w, h}) || std::isnan(x1) || std::isnan(y1)) {
    // A rectangle that cannot be placed shows nothing until its pop.
    clip_.x1 = clip_.x0;
    clip_.y1 = clip_.y0;
    return;
  }
  // Intersecting can only shrink the clip. A disjoint rectangle leaves the bounds crossed, for
  // instance x0 at 120 and x1 at 100, which counts as empty.
  clip_.x0 = std::max(clip_.x0, ClipBound(x0));
  clip_.y0 = std::max(clip_.y0, ClipBound(y0));
  clip_.x1 = std::min(clip_.x1, ClipBound(x1));
  clip_.y1 = std::min(clip_.y1, ClipBound(y1));
}

// The call is folded even when the stack is empty, so an unmatched pop still changes the picture
// key.
void Canvas::PopClip() {
  FoldCall(kOpPopClip, 0, {});
  if (clip_stack_.size() < 4) return;
  const size_t n = clip_stack_.size();
  clip_ = ClipRect{clip_stack_[n - 4], clip_stack_[n - 3], clip_stack_[n - 2], clip_stack_[n - 1]};
  clip_stack_.resize(n - 4);
}

}  // namespace talv
