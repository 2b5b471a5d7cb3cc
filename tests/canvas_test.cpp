/*
 * Draws shapes through Canvas into plain memory buffers and checks the pixels that come out, from
 * the mapping of the logical 640 by 480 screen to clipping and extreme input. Surface owns a
 * buffer, binds a canvas to it and clears it to black; tests draw, then read back through At,
 * Region or Changed. Expected pixels are worked out by hand, taken from a second call that must
 * draw the same picture, or built by the Reference functions, which share only the final
 * BlendPixel step. Most comparisons are bit-exact, so a change in rounding or in the grouping of
 * float operations can fail a test without looking different.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ui/canvas.h"
#include "ui/pixel_blend.h"

namespace talv {
namespace {

constexpr Colour kBlack = 0xFF000000u;
constexpr Colour kWhite = 0xFFFFFFFFu;

// White over black blends every channel alike: one grey level per pixel.
constexpr Colour Grey(uint32_t level) { return 0xFF000000u | level * 0x010101u; }

// A canvas bound to its own buffer, cleared to black.
struct Surface {
  // The buffer starts with a filler that is neither black nor white, so a word that Clear did not
  // write can be told apart. The canvas draws into pixels by address: resizing the vector or
  // copying a Surface would leave the canvas bound to the old memory.
  explicit Surface(int w = 640, int h = 480, int row_stride = 0)
      : width(w), height(h), stride(row_stride > 0 ? row_stride : w),
        pixels(static_cast<size_t>(this->stride) * h, 0x5A5A5A5Au) {
    canvas.Bind(pixels.data(), width, height, this->stride);
    canvas.Clear(kBlack);
  }
  uint32_t At(int c, int r) const { return pixels[c + static_cast<size_t>(r) * stride]; }
  // Rows of a small region, for golden comparisons.
  std::vector<uint32_t> Region(int c0, int r0, int w, int h) const {
    std::vector<uint32_t> out;
    for (int r = r0; r < r0 + h; ++r)
      for (int c = c0; c < c0 + w; ++c) out.push_back(At(c, r));
    return out;
  }
  // Scans the whole buffer, including any padding beyond the width, and compares with exact black.
  // A pixel that was blended but came out black again is not counted.
  int Changed() const {
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(),
                                          [](uint32_t p) { return p != kBlack; }));
  }

  // The order of these members matters: they are initialised in this order, and the size of pixels
  // is computed from stride.
  int width, height, stride;
  std::vector<uint32_t> pixels;
  Canvas canvas;
};

std::vector<uint32_t> Greys(std::initializer_list<uint32_t> levels) {
  std::vector<uint32_t> out;
  for (uint32_t l : levels) out.push_back(Grey(l));
  return out;
}

// The scale is the smaller of width / 640 and height / 480, and the rest is split evenly into two
// bars. For 1280 x 720 that is min(2, 1.5) = 1.5, so the screen is 960 wide and starts at (1280 -
// 960) / 2 = 160.
TEST(CanvasMapping, ScaleAndOffsetsFollowTheBuffer) {
  struct Case {
    int w, h;
    float scale, ox, oy;
  } cases[] = {
      {640, 480, 1.0f, 0.0f, 0.0f},
      {1024, 768, 1.6f, 0.0f, 0.0f},
      {1280, 720, 1.5f, 160.0f, 0.0f},
      {640, 600, 1.0f, 0.0f, 60.0f},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> buffer(static_cast<size_t>(c.w) * c.h);
    Canvas canvas;
    canvas.Bind(buffer.data(), c.w, c.h, c.w);
    EXPECT_FLOAT_EQ(canvas.scale(), c.scale) << c.w << "x" << c.h;
    EXPECT_NEAR(canvas.offset_x(), c.ox, 1e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(canvas.offset_y(), c.oy, 1e-3) << c.w << "x" << c.h;
    // The initial clip is the full buffer with exclusive ends, not just the scaled logical screen.
    EXPECT_EQ(canvas.clip().x1, c.w);
    EXPECT_EQ(canvas.clip().y1, c.h);
  }
}

TEST(CanvasMapping, LogicalScreenIsPillarBoxedOnWideBuffers) {
  Surface s(1280, 720);
  s.canvas.FillRect(kWhite, 0.0f, 0.0f, 640.0f, 480.0f);
  // Columns 160 to 1119 hold the 960 scaled pixels. Checking both sides of each boundary in the
  // top, middle and bottom rows catches an offset that is wrong by one.
  for (int r : {0, 359, 719}) {
    EXPECT_EQ(s.At(159, r), kBlack);
    EXPECT_EQ(s.At(160, r), kWhite);
    EXPECT_EQ(s.At(1119, r), kWhite);
    EXPECT_EQ(s.At(1120, r), kBlack);
  }
  EXPECT_EQ(s.Changed(), 960 * 720);
}

TEST(CanvasMapping, StrideSeparatesRowsAndPaddingStaysUntouched) {
  Surface s(640, 480, 700);
  for (int r = 0; r < 480; ++r) {
    EXPECT_EQ(s.At(639, r), kBlack);
    EXPECT_EQ(s.At(640, r), 0x5A5A5A5Au);  // Clear writes width pixels per row only
  }
  // With 700 words per row the pixel (2, 3) is word 2 + 3 * 700 = 2102. Indexing by the width of
  // 640 instead would put it somewhere else.
  s.canvas.FillRect(kWhite, 2.0f, 3.0f, 1.0f, 1.0f);
  EXPECT_EQ(s.pixels[2 + 3 * 700], kWhite);
  EXPECT_EQ(s.Changed() - 60 * 480, 1);  // padding words count as changed
}

// The calls before Bind pass by returning at all, since there is no buffer to inspect. The empty
// Bind gets the address of a real word, so a stray write to the first pixel would show up as a
// changed value.
TEST(CanvasMapping, UnboundOrEmptyBufferDrawsNothing) {
  Canvas canvas;
  canvas.Clear(kWhite);
  canvas.FillRect(kWhite, 0.0f, 0.0f, 640.0f, 480.0f);
  canvas.Disc(kWhite, 10.0f, 10.0f, 5.0f);
  uint32_t word = kBlack;
  canvas.Bind(&word, 0, 0, 0);
  canvas.FillRect(kWhite, 0.0f, 0.0f, 640.0f, 480.0f);
  EXPECT_EQ(word, kBlack);
}

TEST(CanvasBlend, CoverageRulesArePixelExact) {
  struct Case {
    Colour colour, background;
    float alpha;
    uint32_t expected;
  } cases[] = {
      // Full coverage writes the colour as passed, alpha byte included.
      {0x12345678u, kBlack, 1.0f, 0x12345678u},
      // k = trunc(0.999 * 256) = 255: blended, alpha forced to 0xFF.
      {0x12345678u, kBlack, 0.999f, 0xFF335577u},
      // k = 128: red and blue share one multiply, green has its own.
      {0xFFFF8000u, 0xFF0000FFu, 0.5f, 0xFF7F407Fu},
      {0xFFFF8000u, 0xFF0000FFu, 0.0f, 0xFF0000FFu},
      {0xFFFF8000u, 0xFF0000FFu, -1.0f, 0xFF0000FFu},
      {0xFFFF8000u, 0xFF0000FFu, std::numeric_limits<float>::quiet_NaN(), 0xFF0000FFu},
      {0xFFFF8000u, 0xFF0000FFu, 7.0f, 0xFFFF8000u},
  };
  // Each case gets a new surface and its own background. At scale 1 the unit square has
  // whole-pixel edges, so its geometric coverage is 1 and alpha alone decides the blend. For k =
  // 128 over blue, red is 255 * 128 >> 8 = 0x7F and green is 128 * 128 >> 8 = 0x40. Negative and
  // NaN alpha leave the background, and values above 1 act as 1.
  for (const auto& c : cases) {
    Surface s(640, 480);
    s.canvas.Clear(c.background);
    s.canvas.FillRect(c.colour, 4.0f, 4.0f, 1.0f, 1.0f, c.alpha);
    EXPECT_EQ(s.At(4, 4), c.expected) << std::hex << c.colour << " alpha " << c.alpha;
    EXPECT_EQ(s.At(5, 4), c.background);
  }
}

TEST(CanvasBlend, ScaleColourRoundsEachChannel) {
  // Channels round to nearest instead of truncating: 201 * 0.55 = 110.55 becomes 111 (0x6F) and 69
  // * 0.55 = 37.95 becomes 38 (0x26). The result is opaque whatever alpha byte came in, and the
  // factor is limited to 0..1 with NaN treated as 0.
  EXPECT_EQ(ScaleColour(0xFFF6C945u, 0.55f), 0xFF876F26u);
  EXPECT_EQ(ScaleColour(0x00FFFFFFu, 1.0f), 0xFFFFFFFFu);
  EXPECT_EQ(ScaleColour(0xFF808080u, 2.0f), 0xFF808080u);
  EXPECT_EQ(ScaleColour(0xFF808080u, -1.0f), 0xFF000000u);
  EXPECT_EQ(ScaleColour(0xFF808080u, std::numeric_limits<float>::quiet_NaN()), 0xFF000000u);
}

// Golden images: white on black at scale 1, values worked out from the
// coverage formulas and the blend (k = trunc(a * 256), level = 255 * k >> 8).
TEST(CanvasGolden, FillRectFractionalEdges) {
  Surface s;
  // x 1.5..3.5, y 1.25..2.75: row coverage 0.75, edge columns half of that.
  s.canvas.FillRect(kWhite, 1.5f, 1.25f, 2.0f, 1.5f);
  // Coverage 0.75 gives k = 192 and 255 * 192 >> 8 = 191 (0xBF). The edge columns have 0.5 * 0.75
  // = 0.375, so k = 96 and the level is 95 (0x5F).
  EXPECT_EQ(s.Region(0, 0, 5, 4), Greys({0, 0, 0, 0, 0,           //
                                         0, 0x5F, 0xBF, 0x5F, 0,  //
                                         0, 0x5F, 0xBF, 0x5F, 0,  //
                                         0, 0, 0, 0, 0}));
  EXPECT_EQ(s.Changed(), 6);
}

TEST(CanvasGolden, NarrowRectCoversOneColumnByItsWidth) {
  Surface s;
  // Both vertical edges, 10.25 and 10.75, fall inside column 10, so its coverage must be their
  // distance, 0.5, and must be blended once. Treating left and right as separate edge columns
  // would count it twice.
  s.canvas.FillRect(kWhite, 10.25f, 5.0f, 0.5f, 2.0f);
  EXPECT_EQ(s.Region(9, 4, 3, 4), Greys({0, 0, 0, 0, 0x7F, 0, 0, 0x7F, 0, 0, 0, 0}));
  // Alpha multiplies the coverage before the blend: 0.5 * 0.5 = 0.25 gives k = 64 and level 63
  // (0x3F).
  s.canvas.FillRect(kWhite, 20.25f, 5.0f, 0.5f, 1.0f, 0.5f);
  EXPECT_EQ(s.At(20, 5), Grey(0x3F));
}

TEST(CanvasGolden, DiscOfRadiusOneAndAHalf) {
  Surface s;
  // The centre lies on a pixel corner, which makes the picture symmetric. Coverage is radius -
  // distance + 0.5, limited to 0..1: at 1.58 that is 0.419, so k = 107 and the level is 106
  // (0x6A).
  s.canvas.Disc(kWhite, 2.0f, 2.0f, 1.5f);
  // Corners at distance 2.12 stay dark, edge pixels at 1.58 get 0.419.
  EXPECT_EQ(s.Region(0, 0, 5, 5), Greys({0, 0x6A, 0x6A, 0, 0,           //
                                         0x6A, 0xFF, 0xFF, 0x6A, 0,     //
                                         0x6A, 0xFF, 0xFF, 0x6A, 0,     //
                                         0, 0x6A, 0x6A, 0, 0,           //
                                         0, 0, 0, 0, 0}));
}

TEST(CanvasGolden, FillRoundRectSquareWithHalfSideRadius) {
  Surface s;
  // A radius of half the side turns the square into a circle of radius 2. Corner pixels lie 2.121
  // from the centre, giving coverage 0.379 and 0x5F; their neighbours lie 1.581 away, giving 0.919
  // and 0xEA.
  s.canvas.FillRoundRect(kWhite, 0.0f, 0.0f, 4.0f, 4.0f, 2.0f);
  EXPECT_EQ(s.Region(0, 0, 5, 5), Greys({0x5F, 0xEA, 0xEA, 0x5F, 0,  //
                                         0xEA, 0xFF, 0xFF, 0xEA, 0,  //
                                         0xEA, 0xFF, 0xFF, 0xEA, 0,  //
                                         0x5F, 0xEA, 0xEA, 0x5F, 0,  //
                                         0, 0, 0, 0, 0}));
}

TEST(CanvasGolden, LineBetweenTwoRowsWithRoundCaps) {
  Surface s;
  // Centre line on the row boundary y = 2: both rows at distance 0.5 take
  // 0.5; the caps' nearest pixels lie sqrt(0.5) from the end points.
  s.canvas.Line(kWhite, 2.0f, 2.0f, 6.0f, 2.0f, 1.0f);
  const std::vector<uint32_t> row = Greys({0, 0x49, 0x7F, 0x7F, 0x7F, 0x7F, 0x49, 0});
  EXPECT_EQ(s.Region(0, 1, 8, 1), row);
  EXPECT_EQ(s.Region(0, 2, 8, 1), row);
  EXPECT_EQ(s.Changed(), 12);
}

// Pairs of calls that must draw the same pixels.
TEST(CanvasShapes, EquivalentCallsDrawTheSamePixels) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to plain function pointers, so each case must carry its own
    // numbers.
    void (*a)(Canvas&);
    void (*b)(Canvas&);
  } cases[] = {
      {"radius beyond half the side makes a stadium",
       [](Canvas& c) { c.FillRoundRect(kWhite, 10.3f, 20.7f, 40.0f, 12.0f, 100.0f); },
       [](Canvas& c) { c.FillRoundRect(kWhite, 10.3f, 20.7f, 40.0f, 12.0f, 6.0f); }},
      {"rounded outline below one pixel is one pixel wide",
       [](Canvas& c) { c.StrokeRoundRect(kWhite, 10.3f, 20.7f, 40.0f, 22.0f, 5.0f, 0.2f); },
       [](Canvas& c) { c.StrokeRoundRect(kWhite, 10.3f, 20.7f, 40.0f, 22.0f, 5.0f, 0.6f); }},
      {"square rounded outline equals the rectangle outline",
       [](Canvas& c) { c.StrokeRoundRect(kWhite, 10.0f, 20.0f, 40.0f, 20.0f, 0.0f, 0.625f); },
       [](Canvas& c) { c.StrokeRect(kWhite, 10.0f, 20.0f, 40.0f, 20.0f, 0.625f); }},
      {"square rounded fill equals the rectangle",
       [](Canvas& c) { c.FillRoundRect(kWhite, 10.0f, 20.0f, 40.0f, 22.0f, 0.0f); },
       [](Canvas& c) { c.FillRect(kWhite, 10.0f, 20.0f, 40.0f, 22.0f); }},
      // At scale 1.6 the thinner of each pair is below the minimum width.
      {"thin line is 0.8 pixels wide",
       [](Canvas& c) { c.Line(kWhite, 3.2f, 4.1f, 50.7f, 30.3f, 0.1f); },
       [](Canvas& c) { c.Line(kWhite, 3.2f, 4.1f, 50.7f, 30.3f, 0.4f); }},
      {"thin circle is 0.8 pixels wide",
       [](Canvas& c) { c.Circle(kWhite, 40.2f, 40.6f, 20.0f, 0.0f); },
       [](Canvas& c) { c.Circle(kWhite, 40.2f, 40.6f, 20.0f, 0.4f); }},
      {"arc angles in either order",
       [](Canvas& c) { c.Arc(kWhite, 40.2f, 40.6f, 20.0f, 2.0f, -1.0f, 2.5f); },
       [](Canvas& c) { c.Arc(kWhite, 40.2f, 40.6f, 20.0f, -1.0f, 2.0f, 2.5f); }},
      {"arc spanning 6.2830853 is the full ring",
       [](Canvas& c) { c.Arc(kWhite, 40.2f, 40.6f, 20.0f, -3.0f, 3.2830853f, 2.5f); },
       [](Canvas& c) { c.Circle(kWhite, 40.2f, 40.6f, 20.0f, 2.5f); }},
      {"two-point polyline is the line",
       [](Canvas& c) {
         // Points are flat x, y pairs and the count is in points, so four floats make two points.
         const float p[] = {5.0f, 5.0f, 30.0f, 12.5f};
         c.Polyline(p, 2, kWhite, 1.5f, 0.5f);
       },
       [](Canvas& c) { c.Line(kWhite, 5.0f, 5.0f, 30.0f, 12.5f, 1.5f, 0.5f); }},
      {"zero-length line is a round dot",
       [](Canvas& c) { c.Line(kWhite, 20.0f, 20.0f, 20.0f, 20.0f, 3.0f); },
       [](Canvas& c) { c.Disc(kWhite, 20.0f, 20.0f, 1.5f); }},
  };
  // This size gives scale 1.6 with no offsets. Thicknesses 0.1 and 0.4 become 0.16 and 0.64
  // pixels, both raised to 0.8; outlines of 0.2 and 0.6 become 0.32 and 0.96, both raised to 1.
  // The outline of 0.625 is exactly one pixel.
  for (const auto& c : cases) {
    Surface a(1024, 768), b(1024, 768);
    c.a(a.canvas);
    c.b(b.canvas);
    // Two blank buffers would also be equal, so the first call has to leave a mark.
    EXPECT_GT(a.Changed(), 0) << c.name;
    EXPECT_TRUE(a.pixels == b.pixels) << c.name;
  }
}

// A polyline is one path: where its segments meet or cross, a pixel is
// blended once, so half-transparent white on black stays at most half white.
TEST(CanvasShapes, PolylineBlendsEachPixelOnce) {
  Surface s(1024, 768);
  // The last point repeats the first and closes the path. The second and third segments leave (8,
  // 40) in nearly the same direction, so their strokes overlap over a long stretch, where blending
  // per segment would show.
  const float p[] = {5.0f, 5.0f, 30.0f, 12.5f, 8.0f, 40.0f, 40.0f, 4.0f, 5.0f, 5.0f};
  s.canvas.Clear(kBlack);
  s.canvas.Polyline(p, 5, kWhite, 1.5f, 0.5f);
  uint32_t brightest = 0;
  for (uint32_t v : s.pixels) brightest = std::max(brightest, v & 0xFFu);
  // Full coverage at alpha 0.5 gives 127. A second blend on the same pixel would lift it to about
  // 191, well over the upper limit, while the lower limit proves that the stroke was drawn.
  EXPECT_GE(brightest, 120u);
  EXPECT_LE(brightest, 128u);
}

TEST(CanvasShapes, DegenerateInputsDrawNothing) {
  Surface s;
  const float one_point[] = {10.0f, 10.0f};
  s.canvas.FillRect(kWhite, 10.0f, 10.0f, 0.0f, 5.0f);
  s.canvas.FillRect(kWhite, 10.0f, 10.0f, 5.0f, 0.0f);
  s.canvas.FillRect(kWhite, 10.0f, 10.0f, -5.0f, 5.0f);
  s.canvas.FillRoundRect(kWhite, 10.0f, 10.0f, 0.0f, 5.0f, 2.0f);
  s.canvas.Polyline(one_point, 1, kWhite, 2.0f);
  // A null pointer with a positive count has to be rejected before any point is read.
  s.canvas.Polyline(nullptr, 4, kWhite, 2.0f);
  s.canvas.Disc(kWhite, 10.0f, 10.0f, -3.0f);
  s.canvas.Arc(kWhite, 50.0f, 50.0f, -20.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(s.Changed(), 0);
}

TEST(CanvasShapes, PartialArcRunsClockwiseFromTheTopWithRoundEnds) {
  Surface s;
  // A quarter from 12 to 3 o'clock around (100, 100), radius 40.
  s.canvas.Arc(kWhite, 100.0f, 100.0f, 40.0f, 0.0f, 1.5707964f, 4.0f);
  EXPECT_EQ(s.At(128, 71), kWhite);                      // on the arc at 45 degrees
  EXPECT_EQ(s.At(71, 71), kBlack);                       // 315 degrees: outside
  EXPECT_EQ(s.At(128, 128), kBlack);                     // 135 degrees: outside
  EXPECT_EQ(s.At(99, 60), kWhite);                       // round cap beyond the top end
  EXPECT_EQ(s.At(97, 60), kBlack);                       // but no further than the half width
  EXPECT_EQ(s.At(140, 101), Grey(0xEA));                 // round cap: 1.58 from the end point
  EXPECT_EQ(s.At(140, 103), kBlack);                     // on the ring but past the cap
  EXPECT_EQ(s.At(100, 100), kBlack);                     // centre
  // The same quarter a full turn lower: angles below -pi unwind both ways.
  Surface t;
  // This range is the quarter above shifted by -6.2831855. The angle at pixel (128, 71) is about
  // 0.785 and must drop by one turn to -5.498 to fall inside it, while (71, 71) at about -0.785
  // must stay outside.
  t.canvas.Arc(kWhite, 100.0f, 100.0f, 40.0f, -6.2831855f, -4.712389f, 4.0f);
  EXPECT_EQ(t.At(128, 71), kWhite);
  EXPECT_EQ(t.At(71, 71), kBlack);
  EXPECT_EQ(t.At(128, 128), kBlack);
}

TEST(CanvasClip, PushNarrowsPopRestoresAndClearIgnoresIt) {
  Surface s(1024, 768);
  Canvas& c = s.canvas;
  c.PushClip(10.0f, 10.0f, 100.0f, 100.0f);
  EXPECT_EQ(c.clip().x0, 16);
  EXPECT_EQ(c.clip().x1, 176);
  // The new rectangle is intersected with the current clip: its right edge at 550.3 * 1.6 stays
  // limited to 176 and its top at 0 stays at 16.
  c.PushClip(50.3f, 0.0f, 500.0f, 30.0f);  // only narrows
  EXPECT_EQ(c.clip().x0, 80);              // floor(80.48)
  EXPECT_EQ(c.clip().y0, 16);
  EXPECT_EQ(c.clip().x1, 176);
  EXPECT_EQ(c.clip().y1, 48);
  c.FillRect(kWhite, 0.0f, 0.0f, 640.0f, 480.0f);
  EXPECT_EQ(s.Changed(), (176 - 80) * (48 - 16));
  // An empty intersection still takes an entry on the stack. Otherwise the two pops below would go
  // one level too far and the checks for 16 and 176 would fail.
  c.PushClip(200.0f, 200.0f, 10.0f, 10.0f);  // disjoint: empty
  c.Disc(kWhite, 205.0f, 205.0f, 20.0f);
  EXPECT_EQ(s.Changed(), (176 - 80) * (48 - 16));
  c.PopClip();
  c.PopClip();
  EXPECT_EQ(c.clip().x0, 16);
  EXPECT_EQ(c.clip().y1, 176);
  c.PopClip();
  c.PopClip();  // unmatched: unchanged
  EXPECT_EQ(c.clip().x0, 0);
  EXPECT_EQ(c.clip().x1, 1024);
  // This push is deliberately left open: Clear must reach the last pixel despite it, and the
  // following Bind must discard it.
  c.PushClip(0.0f, 0.0f, 1.0f, 1.0f);
  c.Clear(0xFF123456u);
  EXPECT_EQ(s.At(1023, 767), 0xFF123456u);
  // Bind starts every frame with the whole buffer and an empty stack.
  c.Bind(s.pixels.data(), 1024, 768, 1024);
  c.PopClip();
  EXPECT_EQ(c.clip().x1, 1024);
  EXPECT_EQ(c.clip().y1, 768);
}

// Deterministic shapes of every kind, straddling the buffer and clip edges.
struct ShapeSource {
  uint32_t state = 12345;
  float Next(float lo, float hi) {
    // The multiplication wraps modulo 2^32, which unsigned arithmetic defines. The upper 24 bits
    // are used because they fit a float exactly and vary better than the low bits of such a
    // generator; the factor runs from 0 to just below 1.
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
  }
  void Draw(Canvas& c, int kind) {
    // The number of values taken depends on kind alone and not on the canvas. Two sources with the
    // same state therefore stay in step as long as they are given the same kinds.
    const float x = Next(-40.0f, 660.0f), y = Next(-40.0f, 500.0f);
    const float w = Next(0.0f, 120.0f), h = Next(0.0f, 90.0f), t = Next(0.2f, 6.0f);
    const float alpha = Next(0.3f, 1.0f);
    const Colour colour = 0xFF000000u | (state & 0xFFFFFFu);
    switch (kind) {
      case 0: c.FillRect(colour, x, y, w, h, alpha); break;
      case 1: c.StrokeRect(colour, x, y, w, h, t, alpha); break;
      case 2: c.FillRoundRect(colour, x, y, w, h, Next(0.0f, 30.0f), alpha); break;
      case 3: c.StrokeRoundRect(colour, x, y, w, h, Next(0.0f, 30.0f), t, alpha); break;
      // Subtracting half of each range lets the line run in any direction, up to 60 across and 45
      // down or up.
      case 4: c.Line(colour, x, y, x + w - 60.0f, y + h - 45.0f, t, alpha); break;
      // The two angle arguments may be evaluated in either order. That does no harm, as Arc draws
      // the same for swapped angles.
      case 5: c.Arc(colour, x, y, w / 2.0f, Next(-7.0f, 7.0f), Next(-7.0f, 7.0f), t, alpha); break;
      case 6: c.Disc(colour, x, y, w / 3.0f, alpha); break;
    }
  }
};

// Clipping only removes pixels: inside the clip a clipped shape is
// pixel-identical to the unclipped one, outside it nothing changes.
TEST(CanvasClip, ClippedShapesMatchUnclippedInsideTheClip) {
  for (int kind = 0; kind < 7; ++kind) {
    Surface full(1024, 768), clipped(1024, 768);
    // Both sources begin from the same state for each kind, so the two canvases receive identical
    // sequences of shapes.
    ShapeSource a, b;
    clipped.canvas.PushClip(101.3f, 77.7f, 333.3f, 222.2f);
    // The requested edges are not whole device pixels, so the comparison uses the integer clip the
    // canvas settled on.
    const ClipRect clip = clipped.canvas.clip();
    for (int i = 0; i < 60; ++i) {
      a.Draw(full.canvas, kind);
      b.Draw(clipped.canvas, kind);
    }
    int differences = 0;
    for (int r = 0; r < 768; ++r)
      for (int c = 0; c < 1024; ++c) {
        const bool inside = c >= clip.x0 && c < clip.x1 && r >= clip.y0 && r < clip.y1;
        // Shapes pile up with partial alpha, so one missing or doubled blend tends to survive
        // later shapes. Mismatches are summed to report one failure per kind instead of one per
        // pixel.
        differences += clipped.At(c, r) != (inside ? full.At(c, r) : kBlack);
      }
    EXPECT_EQ(differences, 0) << "shape kind " << kind;
    EXPECT_GT(clipped.Changed(), 0) << "shape kind " << kind;
  }
}

// The round shapes skip pixels that the formulas give no coverage and draw
// runs of equal coverage at once; these references evaluate every pixel as
// the formulas read (offsets are 0 on a 1024 x 768 buffer).
void ReferenceLine(uint32_t* px, int width, int height, Colour colour, float x0, float y0, float x1,
                   float y1, float thickness, float alpha, float scale) {
  // The result must match Canvas bit for bit, and the blend truncates, so regrouping these float
  // expressions can shift a level by one. Lines have a minimum width of 0.8 device pixels.
  const float h = std::max(scale * thickness, 0.8f) / 2.0f;
  const float ax = scale * x0, ay = scale * y0, bx = scale * x1, by = scale * y1;
  const float dx = bx - ax, dy = by - ay, l = dx * dx + dy * dy;
  // A zero inverse for a line of almost no length avoids the division and keeps t at 0, so
  // distances are taken from the start point and the result is a round dot.
  const float inverse = l <= 0.000001f ? 0.0f : 1.0f / l;
  // Coverage ends at h + 0.5 from the line, so a margin of h + 1 cannot cut off a covered pixel.
  for (int r = static_cast<int>(std::floor(std::min(ay, by) - h - 1.0f));
       r < static_cast<int>(std::ceil(std::max(ay, by) + h + 1.0f)); ++r)
    for (int c = static_cast<int>(std::floor(std::min(ax, bx) - h - 1.0f));
         c < static_cast<int>(std::ceil(std::max(ax, bx) + h + 1.0f)); ++c) {
      if (c < 0 || r < 0 || c >= width || r >= height) continue;
      const float pxf = c + 0.5f, pyf = r + 0.5f;
      // t is the position of the nearest point along the segment. Limiting it to 0..1 measures
      // pixels past an end from that end point, which makes the caps round.
      const float t = std::clamp(((pxf - ax) * dx + (pyf - ay) * dy) * inverse, 0.0f, 1.0f);
      const float ex = pxf - (ax + t * dx), ey = pyf - (ay + t * dy);
      const float e = std::sqrt(ex * ex + ey * ey);
      BlendPixel(px + c + r * width, colour, std::clamp(h - e + 0.5f, 0.0f, 1.0f) * alpha);
    }
}

void ReferenceArc(uint32_t* px, int width, int height, Colour colour, float cx, float cy, float rad,
                  float a0, float a1, float thickness, float alpha, float scale) {
  const float x = scale * cx, y = scale * cy, radius = scale * rad;
  const float h = std::max(scale * thickness, 0.8f) / 2.0f;
  const float lo = std::min(a0, a1), hi = std::max(a0, a1);
  for (int r = static_cast<int>(std::floor(y - 1.0f - (h + radius)));
       r < static_cast<int>(std::ceil(y + h + 1.0f + radius)); ++r)
    for (int c = static_cast<int>(std::floor(x - 1.0f - (h + radius)));
         c < static_cast<int>(std::ceil(x + h + 1.0f + radius)); ++c) {
      if (c < 0 || r < 0 || c >= width || r >= height) continue;
      const float dx = c + 0.5f - x, dy = r + 0.5f - y;
      float e = std::fabs(std::sqrt(dx * dx + dy * dy) - radius);
      // This skip cannot lose a cap pixel: the end points lie on the circle, so a pixel is at
      // least as far from an end point as from the circle.
      if (e > h + 1.0f) continue;
      // A span of this size or more counts as a closed ring, which has no ends and needs no angle.
      if (hi - lo < 6.2830853f) {
        // With y pointing down, these arguments give 0 at the top and grow clockwise. The result
        // lies between -pi and pi, so the branches below move it by whole turns into the turn that
        // starts at lo. For lo = -1, an angle of -3 becomes about 3.28.
        float theta = std::atan2(dx, -dy);
        if (theta < lo) {
          theta += std::ceil((lo - theta) * 0.15915494f) * 6.2831855f;
        } else if (theta - lo >= 6.2831855f) {
          theta -= std::floor((theta - lo) * 0.15915494f) * 6.2831855f;
        }
        // Outside the span the distance to the nearer end point replaces the distance to the ring,
        // which draws the round ends.
        if (theta > hi)
          e = std::min(std::hypot(c + 0.5f - (x + radius * std::sin(lo)),
                                  r + 0.5f - (y - radius * std::cos(lo))),
                       std::hypot(c + 0.5f - (x + radius * std::sin(hi)),
                                  r + 0.5f - (y - radius * std::cos(hi))));
      }
      BlendPixel(px + c + r * width, colour, std::clamp(h - e + 0.5f, 0.0f, 1.0f) * alpha);
    }
}

// Rounded rectangles as the formulas read: straight rows by their edge
// coverages, every other pixel by its distance to the outline.
void ReferenceRoundRect(uint32_t* px, int width, int height, Colour colour, float x, float y, float w,
                        float h, float rad, float thickness, bool stroke, float alpha, float scale) {
  const float x0 = scale * x, ww = scale * w, x1 = x0 + ww, y0 = scale * y, hh = scale * h, y1 = y0 + hh;
  // The radius is capped at half the shorter side, so opposite corners cannot overlap.
  const float radius = std::min(scale * rad, std::min(ww, hh) / 2.0f);
  const float cx = x0 + ww / 2.0f, cy = y0 + hh / 2.0f;
  // Outlines are at least one device pixel wide, unlike the 0.8 used for lines and arcs.
  const float t = std::max(scale * thickness, 1.0f);
  // Signed distance to the outline, negative inside. qx and qy are measured from an inner box
  // shrunk by the radius. For a 4 x 4 square of radius 2, pixel (0, 0) has qx = qy = 1.5, so the
  // result is 2.121 - 2 = 0.121.
  const auto distance = [&](int c, int r) {
    const float qx = std::fabs(c + 0.5f - cx) - (ww / 2.0f - radius);
    const float qy = std::fabs(r + 0.5f - cy) - (hh / 2.0f - radius);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
  };
  const auto put = [&](int c, int r, float cover) {
    if (c >= 0 && r >= 0 && c < width && r < height) BlendPixel(px + c + r * width, colour, cover);
  };
  const int fx0 = static_cast<int>(std::floor(x0)), cx1 = static_cast<int>(std::ceil(x1));
  const int fy0 = static_cast<int>(std::floor(y0)), cy1 = static_cast<int>(std::ceil(y1));
  if (!stroke) {
    for (int r = fy0; r < cy1; ++r) {
      const float centre = r + 0.5f;
      // Rows more than a pixel clear of both corner bands use exact edge coverage. The two
      // formulas differ for narrow shapes: a straight side 0.5 wide and centred in a column gives
      // 0.5 here, but 0.75 by distance.
      if (centre > y0 + 1.0f + radius && centre < y1 - 1.0f - radius) {
        for (int c = fx0; c < cx1; ++c)
          put(c, r, c == fx0 ? alpha * (std::min(x1, fx0 + 1.0f) - x0)
                             : (c == cx1 - 1 ? alpha * (x1 - std::max(cx1 - 1.0f, x0)) : alpha));
      } else {
        for (int c = fx0; c < cx1; ++c) put(c, r, std::clamp(0.5f - distance(c, r), 0.0f, 1.0f) * alpha);
      }
    }
    return;
  }
  const float m = std::max(t, radius);
  // The stroke lies inside the outline, from distance -t to 0, so its centre line is at -t / 2.
  // For t = 2, a pixel at distance 0.25 gets 1 + 0.5 - 1.25 = 0.25.
  const auto ring = [&](int c, int r) {
    return std::clamp(t / 2.0f + 0.5f - std::fabs(distance(c, r) + t / 2.0f), 0.0f, 1.0f) * alpha;
  };
  // The soft edge reaches half a pixel past the outline, so the loops take in one extra row and
  // column on each side.
  for (int r = fy0 - 1; r <= cy1; ++r) {
    const float centre = r + 0.5f;
    if (centre <= y0 + 1.0f + m || centre >= y1 - 1.0f - m) {
      for (int c = fx0 - 1; c <= cx1; ++c) put(c, r, ring(c, r));
      continue;
    }
    const int left_end = std::min(static_cast<int>(std::ceil(x0 + t)), cx1);
    for (int c = fx0 - 1; c <= left_end; ++c) put(c, r, ring(c, r));
    // Starting at least one column after left_end keeps thin shapes, whose two sides meet, from
    // blending a column twice. The columns skipped in between lie inside the stroke and get no
    // coverage.
    const int right_first = std::max(static_cast<int>(std::floor(x1 - t)) - 1,
                                     static_cast<int>(std::ceil(x0 + t)) + 1);
    for (int c = right_first; c <= cx1; ++c) put(c, r, ring(c, r));
  }
}

TEST(CanvasShapes, RoundShapesMatchTheWholeBoxEvaluation) {
  ShapeSource src;
  Surface s(1024, 768);
  std::vector<uint32_t> reference;
  for (int i = 0; i < 150; ++i) {
    s.canvas.Clear(kBlack);
    // Both buffers start black and then collect the same four shapes in the same order. The order
    // matters because each shape blends over the earlier ones.
    reference = s.pixels;
    const float x = src.Next(-20.0f, 660.0f), y = src.Next(-20.0f, 500.0f);
    const float w = src.Next(-300.0f, 300.0f), h = src.Next(-200.0f, 200.0f);
    const float t = src.Next(0.1f, 12.0f), alpha = src.Next(0.2f, 1.0f);
    // Every third line is exactly horizontal, a case random end points would hardly produce.
    const float y1 = i % 3 == 0 ? y : y + h;
    s.canvas.Line(kWhite, x, y, x + w, y1, t, alpha);
    ReferenceLine(reference.data(), 1024, 768, kWhite, x, y, x + w, y1, t, alpha, s.canvas.scale());
    const float radius = std::fabs(w) / 3.0f, a0 = src.Next(-8.0f, 8.0f), a1 = src.Next(-8.0f, 8.0f);
    s.canvas.Arc(kWhite, y, x, radius, a0, a1, t, alpha);
    ReferenceArc(reference.data(), 1024, 768, kWhite, y, x, radius, a0, a1, t, alpha,
                 s.canvas.scale());
    const float rw = std::fabs(w) / 2.0f, rh = std::fabs(h) / 2.0f, rr = src.Next(0.0f, 30.0f);
    const Colour tint = 0xFF3080C0u;
    s.canvas.FillRoundRect(tint, x, y, rw, rh, rr, alpha);
    ReferenceRoundRect(reference.data(), 1024, 768, tint, x, y, rw, rh, rr, t, false, alpha,
                       s.canvas.scale());
    s.canvas.StrokeRoundRect(kWhite, y, x, rw, rh, rr, t, alpha);
    ReferenceRoundRect(reference.data(), 1024, 768, kWhite, y, x, rw, rh, rr, t, true, alpha,
                       s.canvas.scale());
    const auto diff = std::mismatch(s.pixels.begin(), s.pixels.end(), reference.begin());
    // Stops at the first differing shape. The message is evaluated only on failure, so the end
    // iterator is not dereferenced when the buffers match.
    ASSERT_TRUE(diff.first == s.pixels.end())
        << "shape " << i << " pixel " << (diff.first - s.pixels.begin()) % 1024 << ","
        << (diff.first - s.pixels.begin()) / 1024 << " " << std::hex << *diff.first << " vs "
        << *diff.second << std::dec << " line " << x << "," << y << " " << w << "," << h << " t " << t
        << " arc " << radius << " " << a0 << " " << a1;
  }
}

// Meters, scopes and loaded values can carry huge or non-finite numbers; no
// primitive may stall the frame on them or write outside the clip.
TEST(CanvasRobustness, HugeAndNonFiniteValuesStayBounded) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Apart from the non-finite values, 1e30 is too large for an int, 3e38 overflows to infinity
  // once scaled by 1.6, and 1e9 still fits an int after scaling but makes a loop over its pixels
  // far too long.
  const float wild[] = {nan, inf, -inf, 1e30f, -1e30f, 3e38f, -3e38f, 1e9f};
  Surface s(1024, 768);
  s.canvas.PushClip(100.0f, 100.0f, 200.0f, 150.0f);
  const ClipRect clip = s.canvas.clip();
  for (float v : wild) {
    Canvas& c = s.canvas;
    for (int slot = 0; slot < 6; ++slot) {
      float a[6] = {50.0f, 60.0f, 30.0f, 20.0f, 4.0f, 2.0f};
      // One argument at a time is replaced, while the others keep ordinary values. A slot plays a
      // different role in each call, so the bad value reaches positions, sizes, radii, angles and
      // thicknesses.
      a[slot] = v;
      c.FillRect(kWhite, a[0], a[1], a[2], a[3], slot == 5 ? v : 1.0f);
      c.StrokeRect(kWhite, a[0], a[1], a[2], a[3], a[4]);
      c.FillRoundRect(kWhite, a[0], a[1], a[2], a[3], a[4]);
      c.StrokeRoundRect(kWhite, a[0], a[1], a[2], a[3], a[4], a[5]);
      c.Line(kWhite, a[0], a[1], a[2], a[3], a[4]);
      c.Arc(kWhite, a[0], a[1], a[2], a[3], a[4], a[5]);
      c.Circle(kWhite, a[0], a[1], a[2], a[3]);
      c.Disc(kWhite, a[0], a[1], a[2]);
      c.Polyline(a, 3, kWhite, a[4]);
      // A clip built from such values must still stay within the outer one, which the full-screen
      // fill puts to the test. The pop keeps the stack level for the next round.
      c.PushClip(a[0], a[1], a[2], a[3]);
      c.FillRect(kWhite, 0.0f, 0.0f, 640.0f, 480.0f);
      c.PopClip();
    }
  }
  // What is drawn inside the clip is left open. The test asks that the calls return and that the
  // pixels outside stay black.
  for (int r = 0; r < 768; ++r) {
    for (int col = 0; col < 1024; ++col) {
      if (col < clip.x0 || col >= clip.x1 || r < clip.y0 || r >= clip.y1) {
        ASSERT_EQ(s.At(col, r), kBlack) << col << "," << r;
      }
    }
  }
}

TEST(CanvasRobustness, HugeShapesFillExactlyTheClip) {
  Surface s(1024, 768);
  s.canvas.PushClip(10.0f, 20.0f, 30.0f, 40.0f);  // 48 x 64 device pixels
  // The rectangle runs from -1e30 to 2e30 on both axes and so covers the whole clip.
  s.canvas.FillRect(kWhite, -1e30f, -1e30f, 3e30f, 3e30f);
  EXPECT_EQ(s.Changed(), 48 * 64);
  Surface d(1024, 768);
  d.canvas.PushClip(10.0f, 20.0f, 30.0f, 40.0f);
  d.canvas.Disc(kWhite, 25.0f, 40.0f, 1e30f);
  EXPECT_EQ(d.Changed(), 48 * 64);
  d.canvas.Clear(kBlack);
  d.canvas.Circle(kWhite, 25.0f, 40.0f, 1e30f, 2.0f);  // ring far outside
  // The squared length of this line exceeds the float range, so the plain projection in
  // ReferenceLine would yield NaN here. The canvas still has to draw the visible piece.
  d.canvas.Line(kWhite, -1e30f, 40.0f, 1e30f, 40.0f, 2.0f);
  // The visible part of the line: 3.2 pixels wide around row boundary 64,
  // rows 62..65 (the outer two at coverage 0.6).
  EXPECT_EQ(d.Changed(), 48 * 4);
  EXPECT_EQ(d.At(30, 63), kWhite);
  // Row 62 has its centre 1.5 from the line and the half width is 1.6, so coverage is 0.6, k = 153
  // and the level is 152 (0x98).
  EXPECT_EQ(d.At(30, 62), Grey(0x98));
}

}  // namespace
}  // namespace talv
