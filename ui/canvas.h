#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colour.h"
#include "ui/font.h"

namespace talv {

// Text alignment for Canvas::DrawText: x names the left edge, the centre or
// the right edge of the text.
constexpr int kAlignLeft = 0;
constexpr int kAlignCentre = 1;
constexpr int kAlignRight = 2;

// Clip rectangle in device pixels; x1 and y1 are exclusive.
struct ClipRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
};

// Software renderer of the interface. Callers draw in a fixed 640 x 480
// logical space that is mapped uniformly and centred onto the bound buffer.
// Coordinates, sizes, radii and thicknesses are logical units; alpha (0..1)
// multiplies every coverage. Angles are radians, 0 pointing up, increasing
// clockwise on screen.
//
// Every loop is bounded by the clip rectangle and shapes with non-finite
// coordinates are skipped, so a wild value can never stall a frame.
// Main thread only.
class Canvas {
 public:
  Canvas() = default;
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // First call of every frame: maps the logical space onto the buffer
  // (stride in pixels, at least width; the buffer holds stride x height
  // words), resets the clip to the whole buffer and empties the clip stack.
  // A null buffer or an empty size leaves nothing to draw on.
  void Bind(uint32_t* pixels, int width, int height, int stride);
  // First call of a frame drawn on a buffer that still holds the last frame
  // finished on it: the calls are kept, and Finish draws them only where the
  // picture differs from that frame's.
  void BindKept(uint32_t* pixels, int width, int height, int stride);
  // Last call of a kept frame: draws it wherever its picture can differ
  // from the last one finished on the buffer (everywhere when the buffer,
  // its size or the drawing went elsewhere meanwhile). Rectangles that hold
  // every pixel that changed, valid until the next Finish; nothing is drawn
  // on afterwards until the next Bind.
  const std::vector<ClipRect>& Finish();
  // First call of a frame that is only measured, never shown: the geometry of
  // the last Bind stays, the picture key grows as in a drawn frame, and no
  // pixel is touched until the next Bind.
  void Sketch();
  // Every call since the last Bind or Sketch, with its arguments, its texts
  // and the geometry, folded into one number: two frames with the same key
  // are the same picture.
  uint64_t picture_key() const { return key_; }

  // Every pixel of the buffer, ignoring the clip.
  void Clear(Colour colour);

  void FillRect(Colour colour, float x, float y, float w, float h, float alpha = 1.0f);
  // Outline inside the rectangle, as four fills.
  void StrokeRect(Colour colour, float x, float y, float w, float h, float thickness,
                  float alpha = 1.0f);
  void FillRoundRect(Colour colour, float x, float y, float w, float h, float radius,
                     float alpha = 1.0f);
  // Outline inside the rounded shape; at least one device pixel wide.
  void StrokeRoundRect(Colour colour, float x, float y, float w, float h, float radius,
                       float thickness, float alpha = 1.0f);
  // Round caps; at least 0.8 device pixels wide. A zero-length line is a dot.
  void Line(Colour colour, float x0, float y0, float x1, float y1, float thickness,
            float alpha = 1.0f);
  // points holds count (x, y) pairs; a line between each neighbouring pair.
  void Polyline(const float* points, int count, Colour colour, float thickness,
                float alpha = 1.0f);
  void Circle(Colour colour, float cx, float cy, float r, float thickness, float alpha = 1.0f);
  // Round ends; the order of the two angles does not matter, and a span of a
  // full turn or more draws the whole ring.
  void Arc(Colour colour, float cx, float cy, float r, float angle0, float angle1,
           float thickness, float alpha = 1.0f);
  void Disc(Colour colour, float cx, float cy, float r, float alpha = 1.0f);

  // Saves the clip and narrows it to the rectangle; match with PopClip.
  void PushClip(float x, float y, float w, float h);
  // Restores the last saved clip; nothing on an empty stack.
  void PopClip();

  // Loads the three faces from folder + their file names, each regardless of
  // the others; true only when all three loaded.
  bool LoadFonts(const std::string& folder);
  // Width of UTF-8 text at the given size, in logical units; a missing face
  // measures 0.55 x size per byte. Needs a bound canvas (pixel sizes follow
  // the scale).
  float TextWidth(FontFace face, std::string_view text, float size);
  // y is the top of the text line; align is kAlignLeft, kAlignCentre or
  // kAlignRight. A missing face draws a translucent bar instead. Returns the
  // text width in logical units.
  float DrawText(FontFace face, std::string_view text, Colour colour, int align, float size,
                 float x, float y, float alpha = 1.0f);

  // The kinds of call in the picture key. A kept frame's switches over them
  // have no default, so a new kind does not build until kept frames box and
  // replay it, and the kept-frame test draws every kind.
  enum Op : int {
    kOpClear = 1,
    kOpFillRect,
    kOpFillRoundRect,
    kOpStrokeRoundRect,
    kOpLine,
    kOpPolyline,
    kOpArc,
    kOpDisc,
    kOpPushClip,
    kOpPopClip,
    kOpText,
    kOpCount,
  };

  uint32_t* pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }
  float scale() const { return scale_; }
  float offset_x() const { return offset_x_; }
  float offset_y() const { return offset_y_; }
  const ClipRect& clip() const { return clip_; }
  Font& font(FontFace face) { return fonts_[static_cast<int>(face)]; }

 private:
  // Device pixel size of a logical text size (at least 4).
  int PixelSize(float size) const;
  static uint64_t Mix(uint64_t key, uint64_t word) {
    key = (key ^ word) * 0x9E3779B97F4A7C15u;
    return key ^ key >> 29;
  }
  // Into the picture's key and the current call's.
  void FoldWord(uint64_t word) {
    key_ = Mix(key_, word);
    call_key_ = Mix(call_key_, word);
  }
  // A number to 1/65536 (of a logical unit, of alpha, of a radian): finer
  // than any pixel shows, so that a meter dying away towards zero stops
  // asking for frames long before it reaches it.
  void FoldNumber(float v) {
    const double d = static_cast<double>(v) * 65536.0;
    if (std::fabs(d) < 1e18)
      FoldWord(static_cast<uint64_t>(static_cast<int64_t>(d + (d < 0.0 ? -0.5 : 0.5))));
    else
      FoldWord(std::bit_cast<uint32_t>(v) | 1ull << 63);  // huge, infinite or NaN
  }
  // A call: which primitive, its colour and its numbers.
  void FoldCall(int op, Colour colour, std::initializer_list<float> values);
  void FoldGeometry();
  // True when the call is not drawn now: a sketch, or a kept frame, which
  // keeps it (with its points or text) for Finish.
  bool Deferred(const float* points = nullptr, int count = 0, std::string_view text = {},
                float text_width = 0.0f);
  // The device pixels a kept call may touch, cut to the clip, and a hole in
  // them that it leaves alone (an outline's or a ring's inside; else empty).
  bool CallBox(const float* points, int count, float text_width, ClipRect* box,
               ClipRect* hole) const;
  void Replay(const ClipRect& area);
  // The device box of a polyline's finite points; lo above hi where none is.
  void PointsBox(const float* points, int count, float* lo_x, float* lo_y, float* hi_x,
                 float* hi_y) const;
  // The part of a replayed area whose pixels differ from was_; empty when
  // none does.
  ClipRect Changed(const ClipRect& area) const;

  uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  float scale_ = 1.0f;
  float offset_x_ = 0.0f;
  float offset_y_ = 0.0f;
  ClipRect clip_;
  uint64_t key_ = 0;
  uint64_t call_key_ = 0;

  // A call of a kept frame: FoldCall's arguments, the clip it met, the
  // pixels it may touch there and the hole among them it leaves alone; a
  // polyline's points or a text in the stores.
  struct Call {
    int op = 0;
    Colour colour = 0;
    float values[7] = {};
    ClipRect clip;
    ClipRect box;
    ClipRect hole;
    uint32_t data = 0;
    uint32_t size = 0;
  };
  bool keeping_ = false;
  // The kept buffer holds the picture of the last frame finished on it.
  bool kept_valid_ = false;
  uint32_t* kept_pixels_ = nullptr;
  Call pending_;
  std::vector<Call> calls_;
  std::vector<float> kept_points_;
  std::string kept_text_;
  // Square tiles of the kept buffer, each with a key of the calls that
  // touch it: a tile whose key stays has the same pixels. This frame's, and
  // those of the picture on the buffer.
  int tiles_x_ = 0;
  int tiles_y_ = 0;
  std::vector<uint64_t> tile_keys_;
  std::vector<uint64_t> shown_keys_;
  std::vector<ClipRect> damage_;
  std::vector<uint32_t> was_;  // an area's pixels before its replay
  // Text widths in device pixels, in a slot picked by a hash of face, pixel
  // size and text; a slot keeps its hash and text, so two texts that meet in
  // one only cost a measurement. Every frame measures the same few hundred
  // texts.
  struct Width {
    uint64_t hash = 0;
    std::string text;
    float width = 0.0f;
  };
  static constexpr int kWidthSlotBits = 12;
  std::vector<Width> widths_;
  std::vector<int> clip_stack_;  // four ints per saved level
  std::vector<float> cover_;     // a polyline's coverage per pixel of its box
  Font fonts_[kFontFaceCount];
};

}  // namespace talv
