/*
 * Loads the font faces, measures UTF-8 text and blends it into the pixel buffer. TextWidth and
 * DrawText walk a string with the same advances, kerning and whole pixel size, so alignment rests
 * on the width that is really drawn. Callers work in logical units; scale_ turns them into device
 * pixels and back. DrawText folds its arguments first, then measures and aligns, and touches
 * glyphs only when the face is loaded and Deferred returns false.
 */
#include <algorithm>
#include <cmath>

#include "ui/canvas.h"
#include "ui/pixel_blend.h"
#include "ui/utf8.h"

namespace talv {

namespace {

constexpr const char* kFontFiles[kFontFaceCount] = {
    "/ChakraPetch-Medium.ttf",
    "/ChakraPetch-SemiBold.ttf",
    "/ShareTechMono-Regular.ttf",
};

// Far above any real text (it bounds what one glyph may rasterise); only a
// runaway size reaches it.
constexpr float kMaxPixelSize = 512.0f;

// Device positions beyond this lie off every buffer.
constexpr float kFarAway = 1073741824.0f;  // 2^30

}  // namespace

bool Canvas::LoadFonts(const std::string& folder) {
  // Widths measured with the old faces would be wrong for the new ones; the next TextWidth that
  // needs the table sizes it again.
  widths_.clear();
  bool all = true;
  // Load stands left of && so that one failed face does not keep the later ones from loading.
  for (int face = 0; face < kFontFaceCount; ++face)
    all = fonts_[face].Load(folder + kFontFiles[face]) && all;
  return all;
}

int Canvas::PixelSize(float size) const {
  const float px = std::round(scale_ * size);
  // Written as a negation so that NaN also ends up at 4.
  if (!(px > 4.0f)) return 4;
  return static_cast<int>(std::min(px, kMaxPixelSize));
}

float Canvas::TextWidth(FontFace face, std::string_view text, float size) {
  if (!std::isfinite(size)) return 0.0f;
  Font& f = font(face);
  if (f.Missing()) return 0.55f * size * static_cast<float>(text.size());
  if (text.empty()) return 0.0f;
  const int px = PixelSize(size);
  // Face and pixel size seed the hash and the text's bytes follow; the top kWidthSlotBits bits
  // pick the slot.
  uint64_t hash = (static_cast<uint64_t>(face) << 32 | static_cast<uint32_t>(px)) *
                  0x9E3779B97F4A7C15u;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001B3u;
  hash *= 0x9E3779B97F4A7C15u;
  if (widths_.empty()) widths_.resize(size_t{1} << kWidthSlotBits);
  Width& slot = widths_[hash >> (64 - kWidthSlotBits)];
  // A slot holds one text, and a collision overwrites it. The width is kept in device pixels under
  // its pixel size, so it stays right when scale_ changes.
  if (slot.hash == hash && slot.text == text) return slot.width / scale_;
  float sum = 0.0f;
  int previous = -1;
  for (size_t pos = 0; pos < text.size();) {
    const Font::Glyph& glyph = f.GetGlyph(DecodeUtf8(text, &pos), px);
    // Kerning belongs to a pair, so the first glyph has none.
    if (previous >= 0) sum += f.KerningByIndex(previous, glyph.index, px);
    sum += glyph.advance;
    previous = glyph.index;
  }
  slot.hash = hash;
  slot.text = text;
  slot.width = sum;
  return sum / scale_;
}

float Canvas::DrawText(FontFace face, std::string_view text, Colour colour, int align, float size,
                       float x, float y, float alpha) {
  FoldCall(kOpText, colour,
           {static_cast<float>(face), static_cast<float>(align), size, x, y, alpha,
            static_cast<float>(text.size())});
  // Packs the text eight bytes to a word: 11 bytes give one word of 8 and one of 3.
  for (size_t i = 0; i < text.size(); i += 8) {
    uint64_t word = 0;
    for (size_t j = i; j < text.size() && j < i + 8; ++j)
      word = word << 8 | static_cast<unsigned char>(text[j]);
    FoldWord(word);
  }
  const float w = TextWidth(face, text, size);
  if (text.empty() || !std::isfinite(size)) return w;
  // x becomes the left edge: with w 40 and x 100, right alignment starts at 60 and centring at 80.
  if (align == kAlignRight) {
    x -= w;
  } else if (align == kAlignCentre) {
    x -= w / 2.0f;
  }
  Font& f = font(face);
  if (f.Missing()) {
    // The bar stands for the text at 0.55 x size per byte: 4 bytes at size 10 give 22 units.
    FillRect(colour, x, y + 0.2f * size, w, 0.6f * size, 0.3f * alpha);
    return w;
  }
  if (Deferred(nullptr, 0, text, w)) return w;

  const int px = PixelSize(size);
  // One rounded baseline keeps the line's glyphs on the same row. The pen stays fractional and is
  // rounded per glyph, so rounding errors do not add up.
  const float baseline = std::round(offset_y_ + scale_ * y + f.Ascent(px));
  float pen = offset_x_ + scale_ * x;
  // The negated tests catch NaN too, and keep the casts to int64_t in range.
  if (!(std::fabs(baseline) < kFarAway) || !(std::fabs(pen) < kFarAway)) return w;
  const int64_t base_row = static_cast<int64_t>(baseline);
  // Turns coverage 0..255 into 0..alpha.
  const float unit = alpha * 0.003921569f;

  int previous = -1;
  for (size_t pos = 0; pos < text.size();) {
    const Font::Glyph& glyph = f.GetGlyph(DecodeUtf8(text, &pos), px);
    if (previous >= 0) pen += f.KerningByIndex(previous, glyph.index, px);
    previous = glyph.index;
    if (!(std::fabs(pen) < kFarAway)) break;
    const int64_t left = static_cast<int64_t>(std::round(pen)) + glyph.x_offset;
    const int64_t top = base_row + glyph.y_offset;
    pen += glyph.advance;
    // Only the part of the bitmap inside the clip.
    const int64_t k0 = std::max<int64_t>(0, clip_.x0 - left);
    // With left 95, width 10 and a clip from 100 to 200, k runs 5..9. A glyph wholly outside gives
    // k0 >= k1 and draws nothing.
    const int64_t k1 = std::min<int64_t>(glyph.width, clip_.x1 - left);
    const int64_t j0 = std::max<int64_t>(0, clip_.y0 - top);
    const int64_t j1 = std::min<int64_t>(glyph.height, clip_.y1 - top);
    for (int64_t j = j0; j < j1; ++j) {
      const uint8_t* src = glyph.bitmap.data() + j * glyph.width;
      // This index may lie before the buffer until k is added, so the sum is formed before the
      // pointer.
      const int64_t row = (top + j) * stride_ + left;
      for (int64_t k = k0; k < k1; ++k)
        if (src[k] != 0) BlendPixel(pixels_ + (row + k), colour, unit * static_cast<float>(src[k]));
    }
  }
  return w;
}

}  // namespace talv
