#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/param_descriptor.h"
#include "support/app_rig.h"
#include "ui/canvas.h"

namespace talv::testing {

inline constexpr Colour kVoice = 0xFF808080;  // every test engine's colour
inline constexpr FontFace kSemiBold = FontFace::SemiBold;
inline constexpr FontFace kMono = FontFace::Mono;

// The fonts of the source tree (the test environment sets TALVIREN_SOURCE).
inline std::string SourceFontFolder() {
  const char* source = std::getenv("TALVIREN_SOURCE");
  return std::string(source && *source ? source : ".") + "/assets/fonts";
}

// Loads the fonts into the rig's canvas when the rig came up without them.
inline bool EnsureFonts(AppRig& r) {
  if (!r.canvas.font(FontFace::Mono).Missing()) return true;
  return r.canvas.LoadFonts(SourceFontFolder());
}

// Checks that the last drawn frame shows `text` as DrawText puts it over a
// plain `background`: every pixel the text inks when drawn alone on that
// background holds exactly the same value. A wrong text, place, size, face or
// colour leaves some of those pixels different. Only columns from `from_x`
// on are compared, for a text that partly overlaps other drawing.
inline ::testing::AssertionResult TextAt(AppRig& r, FontFace face, std::string_view text,
                                         Colour colour, Colour background, int align, float size,
                                         float x, float y, int from_x = 0) {
  static Canvas* scratch = [] {
    auto* c = new Canvas();
    c->LoadFonts(SourceFontFolder());
    return c;
  }();
  std::vector<uint32_t> alone(static_cast<size_t>(r.width) * r.height, background);
  scratch->Bind(alone.data(), r.width, r.height, r.width);
  scratch->DrawText(face, text, colour, align, size, x, y);
  int inked = 0, wrong = 0, first = -1;
  for (size_t i = 0; i < alone.size(); ++i) {
    if (alone[i] == background || static_cast<int>(i % r.width) < from_x) continue;
    ++inked;
    if (r.pixels[i] != alone[i]) {
      ++wrong;
      if (first < 0) first = static_cast<int>(i);
    }
  }
  if (inked == 0) return ::testing::AssertionFailure() << "\"" << text << "\" draws nothing";
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "\"" << text << "\": " << wrong << " of " << inked << " inked pixels differ, first at ("
         << first % r.width << ", " << first / r.width << ") = " << std::hex << r.pixels[first]
         << " for " << alone[first];
}

// The values of a parameter whose texts a page may show: every label of a
// choice, else both ends and the middle.
inline std::vector<float> ShownValues(const ParamDescriptor& d) {
  if (d.kind != ParamKind::Choice) return {0.0f, 0.5f, 1.0f};
  std::vector<float> values;
  for (int i = 0; i < d.choice_count; ++i)
    values.push_back(d.choice_count > 1 ? static_cast<float>(i) / (d.choice_count - 1) : 0.0f);
  return values;
}

// Every pixel of the device rectangle [x0, x1) x [y0, y1) holds `colour`.
inline bool Uniform(const AppRig& r, int x0, int y0, int x1, int y1, Colour colour) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (r.At(x, y) != colour) return false;
  return true;
}

// `top` blended over `under` with coverage `alpha`, as the canvas does it.
inline uint32_t Blend(Colour top, Colour under, float alpha) {
  const uint32_t k = static_cast<uint32_t>(alpha * 256.0f);
  const uint32_t rb = ((top & 0xFF00FF) * k + (under & 0xFF00FF) * (256 - k)) >> 8 & 0xFF00FF;
  const uint32_t g = ((top & 0xFF00) * k + (under & 0xFF00) * (256 - k)) >> 8 & 0xFF00;
  return rb | g | 0xFF000000u;
}

}  // namespace talv::testing
