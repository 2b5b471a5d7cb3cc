#pragma once
#include <array>
#include <cstdint>

// The module's constant tables. Waves and shapers hold 257 entries, the last
// one a guard for interpolated reads.
namespace tesmar {

inline constexpr int kWaveSize = 257;
using Wave = std::array<int16_t, kWaveSize>;
using Curve = std::array<uint16_t, kWaveSize>;

// Pitch in 1/128 semitone: the tables span the octave 14848..16384.
inline constexpr int kSemitone = 128;
inline constexpr int kOctave = 12 * kSemitone;
inline constexpr int kPitchTableBase = 14848;
inline constexpr int kPitchTableStep = 16;
inline constexpr int kPitchTableSize = kOctave / kPitchTableStep + 1;
inline constexpr int kSampleRate = 96000;

extern const std::array<uint32_t, kPitchTableSize> kIncrementTable;
extern const std::array<uint32_t, kPitchTableSize> kPeriodTable;

// One period of a sine that starts at its minimum, raised slightly so the
// peak is 32766: entry i is 127 - 32639 cos(2 pi i / 256), rounded.
inline constexpr int32_t kSineWaveMean = 127;
inline constexpr int32_t kSineWaveAmplitude = 32639;
extern const Wave kSineWave;
inline constexpr int kBuzzZones = 15;
extern const std::array<Wave, kBuzzZones> kBuzzWaveBank;

extern const Wave kOverdriveShaper;
extern const Wave kSoftClipShaper;
extern const Wave kSineFoldShaper;
extern const Wave kTriangleFoldShaper;
// SIGNATURE: the identity blended with kSineWave at three times its rate.
extern const std::array<int32_t, kWaveSize> kSignatureShaper;

extern const Curve kFilterCutoffTable;
extern const Curve kFilterDampTable;
extern const Curve kFilterGainTable;
inline constexpr int kResonatorTableSize = 129;
extern const std::array<uint16_t, kResonatorTableSize> kResonatorCoefficientTable;
extern const std::array<uint16_t, kResonatorTableSize> kResonatorGainTable;

extern const std::array<int16_t, 65> kIntervalTable;
extern const std::array<int16_t, 129> kFmRatioQuantizer;

struct VowelRecord {
  uint8_t f1, f2, f3, a1, a2, a3;
};
extern const std::array<VowelRecord, 17> kVowelData;
extern const std::array<int16_t, 256> kFormantWaveA;
extern const std::array<int16_t, 256> kFormantWaveB;
extern const Curve kVosimWindow;
// The window's spectrum: 32768 times the mean over one cycle of the window
// times cos and sin of r cycles across it, for r = i / kVosimSpectrumSteps
// up to kVosimSpectrumTop (above it both stay within a few units of 0).
inline constexpr int kVosimSpectrumTop = 32;
inline constexpr int kVosimSpectrumSteps = 32;
inline constexpr int kVosimSpectrumSize = kVosimSpectrumTop * kVosimSpectrumSteps + 1;
struct SpectrumPoint {
  int16_t cos, sin;
};
extern const std::array<SpectrumPoint, kVosimSpectrumSize> kVosimWindowSpectrum;
inline constexpr int kFofFormants = 5;
inline constexpr int kFofSteps = 5;
inline constexpr int kFofEntries = kFofSteps * kFofSteps * kFofFormants;
// Formant pitches first, then their amplitudes, each indexed by
// color step * 25 + timbre step * 5 + formant.
extern const std::array<int16_t, 2 * kFofEntries> kFofFormantData;
extern const std::array<int16_t, 11> kBellPartials;
extern const std::array<int16_t, 6> kDrumPartials;

extern const std::array<uint16_t, 752> kBowEnvelope;
extern const Curve kBowFriction;
extern const std::array<uint16_t, 392> kFluteBreathEnvelope;
extern const std::array<uint16_t, 128> kBodyFilterTable;
extern const Wave kFluteJetTable;
// The filters inside the bowed and fluted loops (poles in 1/32768 and
// 1/4096) and the delay they add to the loop, 16.16 samples at the rate the
// loop runs: per pitch i * 128 for the bowed string; for the flute, whose
// body filter steps each semitone, at the start and end of each semitone.
inline constexpr int32_t kBowBridgePole = 18022;
// The flute's DC blocker turns at about 7.5 Hz, far below its lowest note:
// one near the fundamental would starve it and let the bore overblow.
inline constexpr int32_t kFluteBlockerPole = 4094;
// The flute's body filter reads the row two octaves below the note's, so
// that its corner sits at about 3.4 times the fundamental: the odd modes
// above lose enough more than the fundamental that the bore never settles
// on them.
inline constexpr int kFluteBodyRowsBelowNote = 24;
constexpr int FluteBodyRow(int semitone) {
  const int row = semitone - kFluteBodyRowsBelowNote;
  return row < 0 ? 0 : (row > 127 ? 127 : row);
}
extern const std::array<int32_t, 129> kBowLoopDelay;
extern const std::array<std::array<int32_t, 2>, 128> kFluteLoopDelay;
extern const Curve kGrainDurationTable;
extern const Curve kGrainWindow;

// Single-cycle waves of 128 unsigned bytes plus a guard (128 is zero).
inline constexpr int kBankWaveSize = 129;
inline constexpr int kBankWaves = 256;
extern const uint8_t kWavetableBank[kBankWaves][kBankWaveSize];

struct WavetableDef {
  uint8_t count;
  uint8_t waves[17];
};
extern const std::array<WavetableDef, 20> kWavetableDefs;
extern const std::array<uint8_t, 256> kWaveMap;
extern const std::array<uint8_t, 64> kWaveLine;
extern const std::array<std::array<int16_t, 3>, 17> kParaChords;
extern const std::array<uint8_t, 33> kParaWaves;

}  // namespace tesmar
