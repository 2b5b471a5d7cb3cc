/*
 * Decodes UTF-8, loads TrueType faces and draws text into memory, then checks the results against
 * glyph data, font metrics or a second rendering. Most drawing tests follow one path: a Surface
 * binds its pixel buffer to a Canvas, LoadFonts reads the folder that FontFolder finds, DrawText
 * writes pixels, and the buffer is compared or counted. Each Canvas loads its own fonts, so
 * LoadFonts has to come before any check on real glyphs. Sizes and positions are given in a 640 by
 * 480 layout and scaled to the bound buffer, which is why the tests move between 640x480 (scale 1)
 * and 1024x768 (scale 1.6).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "ui/canvas.h"
#include "ui/pixel_blend.h"
#include "ui/utf8.h"

namespace talv {
namespace {

namespace fs = std::filesystem;

constexpr Colour kBlack = 0xFF000000u;
constexpr Colour kWhite = 0xFFFFFFFFu;

// CTest names the repository; run by hand, the executable looks upwards.
std::string FontFolder() {
  // The variable wins without a check that the folder exists; a wrong value shows up later, when
  // the fonts fail to load.
  if (const char* source = std::getenv("TALVIREN_SOURCE")) return std::string(source) + "/assets/fonts";
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // The walk tests each parent of the executable for one known font and stops before the root
  // directory. If the link cannot be read, exe is empty, the loop does not run and the path
  // relative to the working directory is returned.
  for (fs::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
    if (fs::exists(dir / "assets/fonts/ChakraPetch-Medium.ttf", ec)) return (dir / "assets/fonts").string();
  return "assets/fonts";
}

// A scratch folder that files are written into.
struct TempFolder {
  fs::path path() const { return dir.path; }
  // The stream is a temporary that closes at the end of its statement, so the bytes are on file
  // before the path is returned. An existing file of the same name is overwritten.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path() / name, std::ios::binary) << bytes;
    return (path() / name).string();
  }

  testing::ScratchDir dir{"talv_font_test"};
};

// A file that cannot be opened gives an empty string, not an error, so callers have to check the
// size.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A canvas over its own buffer, cleared to black.
struct Surface {
  Surface(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {
    Rebind(w, h);
  }
  // The buffer is resized before Bind because assign may move the storage, and the canvas works on
  // the raw pointer. The last argument is the row stride in pixels, here the width. Loaded fonts
  // and their glyph caches survive a rebind, which the scale test relies on.
  void Rebind(int w, int h) {
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * h, 0);
    canvas.Bind(pixels.data(), w, h, w);
    canvas.Clear(kBlack);
  }
  // Compares with opaque black, the clear colour, so a pixel left at plain 0 would also count as
  // changed.
  int Changed() const {
    int n = 0;
    for (uint32_t p : pixels) n += p != kBlack;
    return n;
  }
  int Exactly(Colour colour) const {
    int n = 0;
    for (uint32_t p : pixels) n += p == colour;
    return n;
  }

  int width, height;
  std::vector<uint32_t> pixels;
  Canvas canvas;
};

// Malformed input still has a defined result. A two-byte lead keeps five bits and a continuation
// byte six: C3 A9 gives 3 * 64 + 0x29 = 0xE9. The same arithmetic explains the odd rows: E2 82 cut
// short gives 2 * 64 + 2 = 0x82, and FF FF gives 7 * 64 + 0x3F = 0x1FF.
TEST(Utf8, DecodesWithoutValidation) {
  struct Case {
    std::string text;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"Az", {0x41, 0x7A}},
      {"\xC3\xA9", {0xE9}},
      {"\xE2\x82\xAC!", {0x20AC, 0x21}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"a\xC3", {0x61, 0x03}},   // cut off: the lead byte's bits alone
      {"\xE2\x82", {0x82}},      // two of three bytes
      {"\x80" "A", {0x01}},     // a stray continuation byte takes the next byte
      {"\xFF\xFF", {0x1FF}},     // leads from 0xF0 keep three bits
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> codes;
    // The loop ends only because each call moves pos forward, even on a stray or cut-off byte.
    for (size_t pos = 0; pos < c.text.size();) codes.push_back(DecodeUtf8(c.text, &pos));
    EXPECT_EQ(codes, c.codes) << c.text;
  }
}

TEST(FontLoad, ShippedFontsLoad) {
  Canvas canvas;
  ASSERT_TRUE(canvas.LoadFonts(FontFolder())) << FontFolder();
  for (FontFace face : {FontFace::Medium, FontFace::SemiBold, FontFace::Mono})
    EXPECT_FALSE(canvas.font(face).Missing());
}

TEST(FontLoad, BadFilesLeaveTheFontMissing) {
  TempFolder temp;
  const std::string good = ReadFile(FontFolder() + "/ChakraPetch-Medium.ttf");
  ASSERT_GT(good.size(), 10000u);
  std::string wrong_table = good;
  // The file header takes 12 bytes, and a table record holds a 4-byte tag and a 4-byte checksum
  // before its big-endian offset. Byte 20 is therefore the offset's top byte, and 0x7F there puts
  // the table about 2 GB into the file.
  wrong_table[12 + 8] = '\x7F';  // first table record points past the end
  const std::string paths[] = {
      (temp.path() / "absent.ttf").string(),
      temp.Write("empty.ttf", ""),
      temp.Write("tiny.ttf", std::string("\0\1\0\0", 4)),
      temp.Write("truncated.ttf", good.substr(0, 2000)),
      temp.Write("garbage.ttf", std::string(5000, 'x')),
      temp.Write("wrong_table.ttf", wrong_table),
      temp.path().string(),  // a folder
  };
  for (const std::string& path : paths) {
    Font font;
    // A working font is loaded and a glyph cached first, so the checks below prove that a failed
    // Load drops the old face and its cache instead of leaving them in use.
    ASSERT_TRUE(font.Load(FontFolder() + "/ShareTechMono-Regular.ttf"));
    font.GetGlyph('A', 12);
    EXPECT_FALSE(font.Load(path)) << path;
    EXPECT_TRUE(font.Missing()) << path;
    EXPECT_EQ(font.CachedGlyphCount(), 0u) << path;
    EXPECT_EQ(font.GetGlyph('A', 12).width, 0) << path;
    EXPECT_EQ(font.Kerning('A', 'V', 12), 0.0f) << path;
  }
}

TEST(FontGlyph, CacheKeepsOneEntryPerCodePointAndSize) {
  Font font;
  ASSERT_TRUE(font.Load(FontFolder() + "/ChakraPetch-Medium.ttf"));
  const Font::Glyph& h = font.GetGlyph('H', 16);
  EXPECT_GT(h.width, 0);
  EXPECT_GT(h.height, 0);
  EXPECT_EQ(h.bitmap.size(), static_cast<size_t>(h.width) * h.height);
  EXPECT_LT(h.y_offset, 0);  // ink above the baseline
  EXPECT_GT(h.advance, 0.0f);
  const Font::Glyph& space = font.GetGlyph(' ', 16);
  EXPECT_EQ(space.width, 0);
  EXPECT_TRUE(space.bitmap.empty());
  EXPECT_GT(space.advance, 0.0f);
  // The last Unicode code point has no glyph in the font, so it maps to glyph index 0, which still
  // has an advance and takes a cache entry of its own.
  const Font::Glyph& unknown = font.GetGlyph(0x10FFFF, 16);
  EXPECT_EQ(unknown.index, 0);
  EXPECT_GT(unknown.advance, 0.0f);
  EXPECT_EQ(font.CachedGlyphCount(), 3u);
  // Many more entries: earlier references stay valid.
  for (int px = 5; px < 40; ++px)
    for (uint32_t code = 'a'; code <= 'z'; ++code) font.GetGlyph(code, px);
  // Compares addresses: the cache must not move its entries as it grows, since h is still held and
  // read below. The loop adds only lowercase letters, so this lookup finds the first entry.
  EXPECT_EQ(&font.GetGlyph('H', 16), &h);
  // Sizes 5 to 39 are 35 sizes of 26 letters, 910 entries on top of the first three.
  EXPECT_EQ(font.CachedGlyphCount(), 3u + 35u * 26u);
  // Larger pixel sizes give larger glyphs.
  EXPECT_GT(font.GetGlyph('H', 32).height, h.height);
}

TEST(FontText, PixelSizeFollowsTheCanvasScale) {
  Surface s(1024, 768);
  ASSERT_TRUE(s.canvas.LoadFonts(FontFolder()));
  Font& mono = s.canvas.font(FontFace::Mono);
  // Scale 1.6: size 12 is pixel size 19 (round(19.2)).
  EXPECT_FLOAT_EQ(s.canvas.TextWidth(FontFace::Mono, "H", 12.0f) * s.canvas.scale(),
                  mono.GetGlyph('H', 19).advance);
  // Measuring has already cached the glyph at 19 pixels, so drawing at the same size must add
  // nothing.
  const size_t cached = mono.CachedGlyphCount();
  s.canvas.DrawText(FontFace::Mono, "H", kWhite, kAlignLeft, 12.0f, 10.0f, 10.0f);
  EXPECT_EQ(mono.CachedGlyphCount(), cached);
  // The same text at scale 1 is another pixel size, cached separately.
  s.Rebind(640, 480);
  s.canvas.DrawText(FontFace::Mono, "H", kWhite, kAlignLeft, 12.0f, 10.0f, 10.0f);
  EXPECT_EQ(mono.CachedGlyphCount(), cached + 1);
  // At scale 1 the pixel size is the size rounded, with halves going up, and never below 4: 4.5
  // gives 5, while 2 and -3 both give 4.
  struct Case {
    float size;
    int px;
  } cases[] = {{4.5f, 5}, {4.4f, 4}, {2.0f, 4}, {-3.0f, 4}, {12.0f, 12}, {12.5f, 13}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(s.canvas.TextWidth(FontFace::Mono, "H", c.size), mono.GetGlyph('H', c.px).advance)
        << c.size;
}

TEST(FontText, WidthAddsKerningAndEveryAdvance) {
  Surface s(640, 480);
  ASSERT_TRUE(s.canvas.LoadFonts(FontFolder()));
  Canvas& c = s.canvas;
  const float a = c.TextWidth(FontFace::Medium, "A", 20.0f);
  const float v = c.TextWidth(FontFace::Medium, "V", 20.0f);
  const float av = c.TextWidth(FontFace::Medium, "AV", 20.0f);
  EXPECT_LT(av, a + v - 0.5f);  // the pair is kerned together
  EXPECT_FLOAT_EQ(av, a + v + c.font(FontFace::Medium).Kerning('A', 'V', 20));
  // In the monospaced face W and the full stop advance equally and are not kerned, so four
  // characters measure exactly four times one.
  EXPECT_FLOAT_EQ(c.TextWidth(FontFace::Mono, "W.W.", 10.0f), 4.0f * c.TextWidth(FontFace::Mono, "W", 10.0f));
  EXPECT_EQ(c.TextWidth(FontFace::Medium, "", 20.0f), 0.0f);
}

// The glyph's coverage bytes land at (round(pen) + x offset, baseline + y
// offset), the baseline being round(y + ascent) in device rows.
TEST(FontText, GlyphIsPlacedOnTheBaselineWithItsCoverage) {
  Surface s(640, 480);
  ASSERT_TRUE(s.canvas.LoadFonts(FontFolder()));
  Font& font = s.canvas.font(FontFace::SemiBold);
  const float w = s.canvas.DrawText(FontFace::SemiBold, "H", kWhite, kAlignLeft, 16.0f, 10.3f, 20.0f);
  const Font::Glyph& g = font.GetGlyph('H', 16);
  EXPECT_FLOAT_EQ(w, g.advance);
  const int baseline = static_cast<int>(std::lround(20.0f + font.Ascent(16)));
  // The expected frame is built by hand from the glyph bitmap at scale 1, where x 10.3 rounds to
  // column 10. Comparing whole buffers also catches ink outside the glyph. The factor 0.003921569
  // is 1/255, turning a coverage byte into 0..1.
  std::vector<uint32_t> expected(640 * 480, kBlack);
  for (int j = 0; j < g.height; ++j)
    for (int k = 0; k < g.width; ++k) {
      const uint8_t v = g.bitmap[j * g.width + k];
      if (v != 0)
        BlendPixel(&expected[(10 + g.x_offset + k) + (baseline + g.y_offset + j) * 640], kWhite,
                   0.003921569f * v);
    }
  EXPECT_TRUE(s.pixels == expected);
  EXPECT_GT(s.Exactly(kWhite), 0);  // full coverage writes the colour itself
}

// x is the left edge, the centre or the right edge of the text depending on alignment. Each call
// is given the x that makes the text start at 400 - w, so all three buffers must match pixel for
// pixel.
TEST(FontText, AlignmentShiftsByTheWidth) {
  for (FontFace face : {FontFace::Medium, FontFace::Mono}) {
    Surface left(1024, 768), centre(1024, 768), right(1024, 768);
    for (Surface* s : {&left, &centre, &right}) ASSERT_TRUE(s->canvas.LoadFonts(FontFolder()));
    const char* text = "Tempo 120.0 BPM";
    const float w = left.canvas.TextWidth(face, text, 13.0f);
    EXPECT_EQ(right.canvas.DrawText(face, text, kWhite, kAlignRight, 13.0f, 400.0f, 50.0f), w);
    centre.canvas.DrawText(face, text, kWhite, kAlignCentre, 13.0f, 400.0f - w / 2.0f, 50.0f);
    left.canvas.DrawText(face, text, kWhite, kAlignLeft, 13.0f, 400.0f - w, 50.0f);
    // Without this, three blank canvases would pass as equal.
    EXPECT_GT(left.Changed(), 100);
    EXPECT_TRUE(left.pixels == right.pixels);
    EXPECT_TRUE(left.pixels == centre.pixels);
  }
}

TEST(FontText, MissingFaceDrawsATranslucentBar) {
  TempFolder temp;
  // The SemiBold file is left out on purpose: LoadFonts then returns false but must still load the
  // other two faces.
  for (const char* name : {"/ChakraPetch-Medium.ttf", "/ShareTechMono-Regular.ttf"})
    fs::copy_file(FontFolder() + name, temp.path().string() + name);
  Surface s(1024, 768), bar(1024, 768);
  EXPECT_FALSE(s.canvas.LoadFonts(temp.path().string()));
  EXPECT_FALSE(s.canvas.font(FontFace::Medium).Missing());
  EXPECT_TRUE(s.canvas.font(FontFace::SemiBold).Missing());
  EXPECT_FALSE(s.canvas.font(FontFace::Mono).Missing());

  // Measured as 0.55 x size per byte; "é" is two bytes.
  EXPECT_FLOAT_EQ(s.canvas.TextWidth(FontFace::SemiBold, "PAT \xC3\xA9", 10.0f), 0.55f * 10.0f * 6.0f);
  const float w = s.canvas.DrawText(FontFace::SemiBold, "SAVE", kWhite, kAlignCentre, 16.0f, 320.0f,
                                    200.0f, 0.8f);
  EXPECT_FLOAT_EQ(w, 0.55f * 16.0f * 4.0f);
  // For size 16 the bar is 35.2 wide, starts 3.2 below y and is 9.6 high. Its opacity is 0.3 times
  // the text's own 0.8, so 0.24, and no pixel can reach full white.
  bar.canvas.FillRect(kWhite, 320.0f - w / 2.0f, 200.0f + 0.2f * 16.0f, w, 0.6f * 16.0f, 0.3f * 0.8f);
  EXPECT_TRUE(s.pixels == bar.pixels);
  EXPECT_EQ(s.Exactly(kWhite), 0);

  // The faces that loaded still draw real glyphs with full-coverage ink.
  for (FontFace face : {FontFace::Medium, FontFace::Mono}) {
    Surface t(1024, 768);
    ASSERT_FALSE(t.canvas.LoadFonts(temp.path().string()));
    t.canvas.DrawText(face, "MIX", kWhite, kAlignLeft, 16.0f, 20.0f, 20.0f);
    EXPECT_GT(t.Exactly(kWhite), 20);
  }
}

TEST(FontText, EmptyTextDrawsNothing) {
  // The second surface never loads fonts, so empty text is covered both for real glyphs and for
  // the replacement bar.
  Surface loaded(640, 480), missing(640, 480);
  ASSERT_TRUE(loaded.canvas.LoadFonts(FontFolder()));
  for (Surface* s : {&loaded, &missing}) {
    EXPECT_EQ(s->canvas.DrawText(FontFace::Medium, "", kWhite, kAlignCentre, 14.0f, 100.0f, 100.0f), 0.0f);
    EXPECT_EQ(s->Changed(), 0);
  }
}

// A value from a loaded project can reach a label as anything; text stays
// inside the clip and the frame cannot stall on it.
TEST(FontText, WildPositionsAndSizesStayBounded) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Surface s(1024, 768);
  ASSERT_TRUE(s.canvas.LoadFonts(FontFolder()));
  Canvas& c = s.canvas;
  // Given in layout units, while clip() is compared with device pixels below; at scale 1.6 this is
  // about columns 160 to 240 and rows 160 to 192.
  c.PushClip(100.0f, 100.0f, 50.0f, 20.0f);
  const ClipRect clip = c.clip();
  const std::string text = "LEVEL \xFF\xFE\xE2\x82 -1e30";
  for (float v : {nan, inf, -inf, 1e30f, -1e30f, 3e9f, -3e9f}) {
    for (FontFace face : {FontFace::Medium, FontFace::SemiBold, FontFace::Mono}) {
      // The three calls put the wild value in x, then y, then the size. The returned width must
      // stay finite here because it depends on the size and not on the position.
      EXPECT_TRUE(std::isfinite(c.DrawText(face, text, kWhite, kAlignCentre, 12.0f, v, 105.0f)));
      c.DrawText(face, text, kWhite, kAlignRight, 12.0f, 110.0f, v);
      c.DrawText(face, text, kWhite, kAlignLeft, v, 110.0f, 100.0f);
      // A width may be non-finite only when the size itself is; a huge finite size such as 1e30
      // must still measure finite.
      EXPECT_TRUE(std::isfinite(c.TextWidth(face, text, v)) || !std::isfinite(v));
    }
  }
  c.DrawText(FontFace::Mono, "W", kWhite, kAlignLeft, 2000.0f, 0.0f, 0.0f);  // capped pixel size
  int outside = 0;
  for (int r = 0; r < 768; ++r)
    for (int col = 0; col < 1024; ++col)
      if (col < clip.x0 || col >= clip.x1 || r < clip.y0 || r >= clip.y1)
        outside += s.pixels[col + r * 1024] != kBlack;
  EXPECT_EQ(outside, 0);
  // Shows that something was drawn inside the clip, so the zero count outside is not just an empty
  // frame.
  EXPECT_GT(s.Changed(), 0);
}

}  // namespace
}  // namespace talv
