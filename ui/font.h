#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct stbtt_fontinfo;

namespace talv {

// Index into the canvas's fonts.
enum class FontFace : int {
  Medium = 0,    // "/ChakraPetch-Medium.ttf"
  SemiBold = 1,  // "/ChakraPetch-SemiBold.ttf"
  Mono = 2,      // "/ShareTechMono-Regular.ttf", monospaced
};

constexpr int kFontFaceCount = 3;

// One TrueType face with its glyph cache. A face whose file bytes are empty
// counts as missing; the canvas then draws placeholder bars.
class Font {
 public:
  struct Glyph {
    int width = 0;   // 0 for glyphs without ink, such as the space
    int height = 0;
    int x_offset = 0;  // top-left of the bitmap relative to the pen on the baseline
    int y_offset = 0;
    float advance = 0.0f;  // pixels
    int index = 0;         // the font's glyph index, for kerning without a cmap look-up
    std::vector<uint8_t> bitmap;  // width x height coverage 0..255, row by row
  };

  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Reads and parses the whole file; false leaves the font missing.
  bool Load(const std::string& path);
  // Back to missing: drops the cache, the parsed font and the file bytes.
  void Release();
  bool Missing() const { return file_bytes_.empty(); }

  // Rasterised once per code point and pixel size; the reference stays valid
  // until the font is released. The font must not be missing.
  const Glyph& GetGlyph(uint32_t code_point, int px);
  // Kerning between two code points in pixels (0 for a missing font).
  float Kerning(uint32_t previous, uint32_t code_point, int px) const;
  float KerningByIndex(int previous_index, int index, int px) const;
  // Pixels per font unit at pixel size px (the em square maps to px pixels).
  float Scale(int px) const;
  // The hhea ascender in pixels at pixel size px.
  float Ascent(int px) const;
  size_t CachedGlyphCount() const { return glyph_cache_.size(); }

 private:
  std::vector<uint8_t> file_bytes_;
  std::unique_ptr<stbtt_fontinfo> info_;
  int units_per_em_ = 0;
  int ascender_ = 0;
  // Key: (pixel size << 32) | code point. Node-based, so references to
  // glyphs survive growth; entries are never evicted.
  std::unordered_map<uint64_t, Glyph> glyph_cache_;
};

}  // namespace talv
