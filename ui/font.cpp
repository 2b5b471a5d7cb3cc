/*
 * Reads a TrueType file into memory, checks its table directory, has stb_truetype parse it, and
 * rasterises glyphs on demand into a cache. A failed Load ends in Release, so a font is either
 * ready for use or missing. The parsed info points into file_bytes_, so those bytes must not move
 * or change while info_ is in use. Metrics come out of the file in font units, and Scale turns
 * them into pixels.
 */
#include "ui/font.h"

#include <stb_truetype.h>

#include <cstdio>
#include <filesystem>

namespace talv {

namespace {

// Font files store numbers high byte first. The caller must have checked that all the bytes read
// lie inside b.
uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

uint16_t ReadU16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}

// The parser trusts the offsets in the font, so a truncated or damaged file
// must not reach it: the table directory and every table it names have to
// lie inside the bytes read.
bool TablesInside(const std::vector<uint8_t>& bytes, int offset) {
  const size_t size = bytes.size();
  // The header takes 12 bytes and holds the table count at byte 4. A negative offset means that no
  // font was found.
  if (offset < 0 || static_cast<size_t>(offset) + 12 > size) return false;
  const size_t tables = ReadU16(bytes, offset + 4);
  const size_t directory = static_cast<size_t>(offset) + 12;
  if (directory + 16 * tables > size) return false;
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = directory + 16 * i;
    // 64-bit, so the sum of two 32-bit values cannot wrap and pass the size test.
    const uint64_t start = ReadU32(bytes, record + 8);
    const uint64_t length = ReadU32(bytes, record + 12);
    if (start + length > size) return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  // A folder opens and reports a bogus size; only plain files are fonts.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  // A failed seek or ftell leaves -1, which skips the read but still reaches fclose. An empty file
  // succeeds with no bytes; Load then turns it down for having fewer than 16.
  const long size = ok ? std::ftell(file) : -1;
  ok = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
  }
  std::fclose(file);
  return ok;
}

}  // namespace

Font::Font() = default;

Font::~Font() = default;

void Font::Release() {
  // The cache and the parsed info go before the bytes they were made from. References from
  // GetGlyph end here.
  glyph_cache_.clear();
  info_.reset();
  file_bytes_.clear();
  // clear() alone would keep the capacity of the old file.
  file_bytes_.shrink_to_fit();
  units_per_em_ = 0;
  ascender_ = 0;
}

bool Font::Load(const std::string& path) {
  Release();
  if (!ReadWholeFile(path, &file_bytes_)) {
    Release();
    return false;
  }
  // The font-collection header alone needs 16 bytes before any offset is read.
  const int offset = file_bytes_.size() >= 16 ? stbtt_GetFontOffsetForIndex(file_bytes_.data(), 0) : -1;
  auto info = std::make_unique<stbtt_fontinfo>();
  // The order matters: TablesInside also rejects offset -1, and stbtt_InitFont runs only once it
  // has passed.
  if (!TablesInside(file_bytes_, offset) || !stbtt_InitFont(info.get(), file_bytes_.data(), offset)) {
    Release();
    return false;
  }
  // Units per em stand 18 bytes into the head table. Zero is refused because Scale and Ascent
  // divide by it.
  units_per_em_ = ReadU16(file_bytes_, static_cast<size_t>(info->head) + 18);
  if (units_per_em_ <= 0) {
    Release();
    return false;
  }
  int descent = 0, line_gap = 0;
  stbtt_GetFontVMetrics(info.get(), &ascender_, &descent, &line_gap);
  info_ = std::move(info);
  return true;
}

float Font::Scale(int px) const {
  // With 1000 units per em, 20 px gives 0.02 pixels per unit.
  return units_per_em_ > 0 ? static_cast<float>(px) / static_cast<float>(units_per_em_) : 0.0f;
}

float Font::Ascent(int px) const {
  return units_per_em_ > 0 ? static_cast<float>(ascender_ * px) / static_cast<float>(units_per_em_) : 0.0f;
}

const Font::Glyph& Font::GetGlyph(uint32_t code_point, int px) {
  // One shared blank glyph without ink or advance, so the reference returned is valid here too.
  static const Glyph kNone;
  if (Missing() || px < 1) return kNone;
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(px)) << 32) | code_point;
  auto found = glyph_cache_.find(key);
  if (found != glyph_cache_.end()) return found->second;

  Glyph glyph;
  // A code point the font lacks gives index 0, the font's own missing-glyph shape, and is cached
  // like others.
  glyph.index = stbtt_FindGlyphIndex(info_.get(), static_cast<int>(code_point));
  const float scale = Scale(px);
  int advance = 0, left_bearing = 0;
  stbtt_GetGlyphHMetrics(info_.get(), glyph.index, &advance, &left_bearing);
  glyph.advance = scale * static_cast<float>(advance);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The box is relative to the pen with y downwards, so y0 is negative for ink above the baseline.
  stbtt_GetGlyphBitmapBox(info_.get(), glyph.index, scale, scale, &x0, &y0, &x1, &y1);
  glyph.width = x1 > x0 ? x1 - x0 : 0;
  glyph.height = y1 > y0 ? y1 - y0 : 0;
  glyph.x_offset = x0;
  glyph.y_offset = y0;
  if (glyph.width > 0 && glyph.height > 0) {
    glyph.bitmap.assign(static_cast<size_t>(glyph.width) * glyph.height, 0);
    stbtt_MakeGlyphBitmap(info_.get(), glyph.bitmap.data(), glyph.width, glyph.height, glyph.width,
                          scale, scale, glyph.index);
  }
  // The reference must be to the entry in the map, as the local glyph has been moved from.
  return glyph_cache_.emplace(key, std::move(glyph)).first->second;
}

float Font::Kerning(uint32_t previous, uint32_t code_point, int px) const {
  if (Missing()) return 0.0f;
  // Costs two character look-ups per pair; text loops that already hold the indices call
  // KerningByIndex instead.
  return KerningByIndex(stbtt_FindGlyphIndex(info_.get(), static_cast<int>(previous)),
                        stbtt_FindGlyphIndex(info_.get(), static_cast<int>(code_point)), px);
}

float Font::KerningByIndex(int previous_index, int index, int px) const {
  if (Missing()) return 0.0f;
  return static_cast<float>(stbtt_GetGlyphKernAdvance(info_.get(), previous_index, index)) * Scale(px);
}

}  // namespace talv
