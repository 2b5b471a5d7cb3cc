#pragma once
#include "ui/colour.h"

namespace talv {

// The three sends keep one colour each wherever they appear: knobs, labels,
// panels and return meters on the MIX and FX pages.
constexpr Colour kSendColours[3] = {0xFFFF7AD9, 0xFF7CC4FF, 0xFF9CFF57};
constexpr const char* kSendLetters[3] = {"A", "B", "C"};
constexpr const char* kSendEffectNames[3] = {"MESVIK", "DELAY", "REVERB"};

}  // namespace talv
