#pragma once
#include <array>
#include <bit>
#include <cstdint>

namespace kalvo {

// One cycle of sine over kSineSize entries, plus a copy of the first entry so
// that an interpolated read of the last entry has its neighbour.
inline constexpr int kSineBits = 12;
inline constexpr int kSineSize = 1 << kSineBits;
extern const std::array<float, kSineSize + 1> kSine;

// 257 entries each, read at 256 x (0..1) with linear interpolation.
inline constexpr int kCurveSize = 257;
extern const std::array<float, kCurveSize> kFourDecades;  // 10^(i/64)
extern const std::array<float, kCurveSize> kStiffness;    // partial stretch per mode

// FM modulator ratios in semitones, read at 128 x structure.
inline constexpr int kFmRatioSize = 129;
extern const std::array<float, kFmRatioSize> kFmRatios;

inline constexpr int kChordCount = 11;
inline constexpr int kMaxChordNotes = 8;
// One row for each polyphony: 1, 2 and 4.
inline constexpr int kChordRowCount = 3;
using ChordRows = std::array<std::array<std::array<float, kMaxChordNotes>, kChordCount>, kChordRowCount>;
extern const ChordRows kSympatheticChords;
extern const ChordRows kChordSynthChords;
constexpr int ChordRow(int polyphony) { return std::countr_zero(static_cast<unsigned>(polyphony)); }

// Oscillator mix per brightness step: triangle at f, saw at f, square at 2f,
// saw at 2f, square at 4f, saw at 4f.
inline constexpr int kRegistrationCount = 11;
extern const std::array<std::array<float, 6>, kRegistrationCount> kRegistrations;

inline constexpr int kVowelCount = 5;
extern const std::array<std::array<float, 3>, kVowelCount> kVowelFormants;  // Hz

inline constexpr int kStringCount = 8;
extern const std::array<float, kStringCount> kStringLfoRates;  // Hz
inline constexpr int kResonatorModelCount = 6;
extern const std::array<float, kResonatorModelCount> kModelGains;

// Linear read of a 257-entry curve at x in 0..1.
float CurveAt(const std::array<float, kCurveSize>& curve, float x);
// Sine at a phase in 32-bit fractions of a cycle: the top bits index, the
// rest interpolate.
float SineAt(uint32_t phase);
// Cycles as a 32-bit phase, formed in 64 bits so that a cycle or more (or a
// negative value) wraps instead of overflowing.
uint32_t ToPhase(float cycles);

}  // namespace kalvo
