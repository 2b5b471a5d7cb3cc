#pragma once
#include <array>

#include "dsp/semitones.h"
#include "dsp/sine_table.h"

namespace fendra {

inline constexpr int kXfadeSize = 257;
inline constexpr int kFoldSize = 4097;
inline constexpr int kFoldCentre = 2048;
inline constexpr int kSineCycle = 1024;
inline constexpr int kSineSize = dsp::SineAndCosineSize(kSineCycle);
inline constexpr int kWaveSize = 1025;
inline constexpr int kHilbertSections = 17;
inline constexpr int kBandCount = 20;

// Equal-power crossfade curves, read at 256 p for p in 0..1.
extern const std::array<float, kXfadeSize> kXfadeRising;
extern const std::array<float, kXfadeSize> kXfadeFalling;
// Wave-folder transfer curve; entry 2048 is input 0.
extern const std::array<float, kFoldSize> kFoldCurve;
extern const std::array<float, 256> kPitchCoarse;
// 2^(j / 3072); entry 256 is never read.
inline constexpr const auto& kPitchFine = dsp::kSemitoneRatioFine;
extern const std::array<float, kSineSize> kSine;
// Three (in-phase, quadrature) wave pairs for the shifter's oscillator.
extern const std::array<std::array<std::array<float, kWaveSize>, 2>, 3> kQuadratureWaves;
extern const float kHilbertCoefficients[kHilbertSections];
// The 1:6 and 6:1 low-pass prototype (48 taps).
extern const std::array<float, 48> kOversamplingFilter;
// The filter bank's rate-change prototypes: A 36 taps, B 48 taps.
extern const std::array<float, 36> kPrototypeA;
extern const std::array<float, 48> kPrototypeB;

// The filter bank's bands, lowest first: decimation, latency in band
// samples, gain and the two passes' coefficients.
struct BandRecord {
  float decimation, latency, gain, k1, l1, k2, l2;
};
inline constexpr BandRecord kFilterBankBands[kBandCount] = {
    {12, 110, 1.0f, -0.0702776611f, 0.0237423312f, -0.0403627641f, 0.0564182065f},
    {12, 306, 0.25f, -0.0933914781f, 0.0151849398f, -0.079310447f, 0.0129068121f},
    {12, 243, 0.25f, -0.117525391f, 0.0190918744f, -0.0998260826f, 0.0162362605f},
    {12, 192, 0.25f, -0.147840306f, 0.023990199f, -0.125610262f, 0.0204171706f},
    {12, 153, 0.25f, -0.185879603f, 0.0301228147f, -0.157989025f, 0.0256635956f},
    {12, 121, 0.25f, -0.233541578f, 0.0377864838f, -0.198601782f, 0.0322418474f},
    {12, 96, 0.25f, -0.293135911f, 0.0473398007f, -0.249458566f, 0.0404829867f},
    {12, 76, 0.25f, -0.367425203f, 0.0592091456f, -0.312992394f, 0.0507987402f},
    {12, 60, 0.25f, -0.459623486f, 0.0738891214f, -0.392087787f, 0.0637027547f},
    {12, 48, 0.25f, -0.573294222f, 0.0919305831f, -0.490047127f, 0.0798410997f},
    {12, 38, 0.25f, -0.712039828f, 0.113902539f, -0.610415876f, 0.100040808f},
    {12, 30, 0.25f, -0.878781676f, 0.14029862f, -0.756512582f, 0.125397563f},
    {12, 24, 0.25f, -0.93036288f, 0.157458901f, -1.07428324f, 0.171317533f},
    {3, 76, 0.25f, -0.367425203f, 0.0592091456f, -0.312992394f, 0.0507987402f},
    {3, 60, 0.25f, -0.459623486f, 0.0738891214f, -0.392087787f, 0.0637027547f},
    {3, 48, 0.25f, -0.573294222f, 0.0919305831f, -0.490047127f, 0.0798410997f},
    {3, 38, 0.25f, -0.712039828f, 0.113902539f, -0.610415876f, 0.100040808f},
    {3, 30, 0.25f, -0.878781676f, 0.14029862f, -0.756512582f, 0.125397563f},
    {3, 24, 0.25f, -0.93036288f, 0.157458901f, -1.07428324f, 0.171317533f},
    {1, 6, 3.08f, -0.408813566f, 0.151431113f, -0.541472256f, 0.641346335f},
};

// Linear read at 256 p; p = 1 gives the last entry.
inline float XfadeAt(const std::array<float, kXfadeSize>& table, float p) {
  const float position = p * 256.0f;
  const int i = position > 0.0f ? (position < 255.0f ? static_cast<int>(position) : 255) : 0;
  const float f = position > 0.0f ? position - static_cast<float>(i) : 0.0f;
  return table[i] + f * (table[i + 1] - table[i]);
}

// Cycles per sample at 48 kHz of a note: 440 * 2^((note - 81) / 12) Hz.
float NoteToFrequency(float note);

}  // namespace fendra
