/*
 * Fixes the colours that the pages share and the angles between which a knob turns. Each colour
 * has 0xFF as its top byte.
 */
#pragma once
#include "ui/colour.h"

namespace talv {

// The interface palette shared by every page.
constexpr Colour kColourBackground = 0xFF0A0E18;
constexpr Colour kColourPanel = 0xFF111729;
constexpr Colour kColourBar = 0xFF0D1220;
constexpr Colour kColourChip = 0xFF1A2238;
constexpr Colour kColourRule = 0xFF27304A;
constexpr Colour kColourKnobFace = 0xFF161E33;
constexpr Colour kColourKnobTrack = 0xFF323C5A;
constexpr Colour kColourText = 0xFFD8E0F0;
constexpr Colour kColourDim = 0xFF6F7B9C;
constexpr Colour kColourAccent = 0xFFF6C945;
constexpr Colour kColourGreen = 0xFF3DDC97;
constexpr Colour kColourRed = 0xFFFF4D6D;
constexpr Colour kColourLock = 0xFFFFD166;
constexpr Colour kColourMixer = 0xFFE8EDF7;
constexpr Colour kColourFx = 0xFFFF7AD9;
constexpr Colour kColourWhite = 0xFFFFFFFF;

// Knob sweep: 270 degrees centred on straight up.
constexpr float kKnobStart = -2.35619f;
// Twice the size of kKnobStart, so that a value of 0.5 lands on angle 0 and 1 on -kKnobStart,
// where DrawKnob ends the track. Change both together.
constexpr float kKnobSweep = 4.71238f;

}  // namespace talv
