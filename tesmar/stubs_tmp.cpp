/*
 * Fills the output block with silence for each shape defined here. The methods share one pattern:
 * they ignore the first argument, clear n 16-bit samples and return. They read and write no
 * oscillator state, so phases, strikes and smoothed parameters stay as they were, and the calls
 * may come in any order.
 */
#include <cstring>
#include "tesmar/shape_oscillator.h"
namespace tesmar {
// memset counts bytes, hence 2 * n: a block of 24 samples clears 48 bytes, and n = 0 writes
// nothing.
void ShapeOscillator::RenderVosim(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderVowel(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderVowelFof(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderHarmonics(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
// n must not be negative, because memset takes the size as unsigned and would see a huge count.
void ShapeOscillator::RenderFm(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderFeedbackFm(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderChaoticFm(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
// TakeStrike is not called here, so a strike is not consumed by rendering this shape.
void ShapeOscillator::RenderPlucked(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderBowed(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderBlown(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderFluted(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderStruckBell(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderStruckDrum(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderKick(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderCymbal(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderSnare(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
// The sync bytes are not read, so a sync pulse does not reset phase_ here.
void ShapeOscillator::RenderWavetables(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderWaveMap(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderWaveLine(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderWavePara(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderFiltNoise(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderTwinHolmet(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderClockedNoise(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderGranular(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
void ShapeOscillator::RenderParticles(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
// The caller's buffer must have room for n samples, as its size cannot be checked from the
// pointer.
void ShapeOscillator::RenderDigiMod(const uint8_t*, int16_t* out, int n) { std::memset(out, 0, 2 * n); }
}
