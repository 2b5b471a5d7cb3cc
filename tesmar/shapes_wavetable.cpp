// WAVETABLES, WAVE MAP, WAVE LINE and WAVE PARA over the wave bank.
#include "tesmar/helpers.h"
#include "tesmar/lookup.h"
#include "tesmar/pitch.h"
#include "tesmar/shape_oscillator.h"

namespace tesmar {
namespace {

using BankWave = const uint8_t*;

// The index is not checked; the byte-sized table entries passed in cannot exceed the 256 waves.
BankWave Bank(int index) { return kWavetableBank[index]; }

// A bank wave at a phase: 128 entries, interpolated; the even read drops
// every other entry and the coarse read keeps one in eight, for grit.
int32_t Read(BankWave w, uint32_t phase) {
  // The top 7 bits pick the entry and the next 24 the fraction; entry 127 interpolates towards the
  // guard. Flipping the top bit recentres the result: halfway between bytes 128 and 130, v is
  // 33024 and the sample 256.
  const uint32_t i = phase >> 25;
  const int64_t a = w[i];
  const int64_t v = a * 256 + ((w[i + 1] - a) * ((phase >> 1) & 0xFFFFFF) >> 16);
  return static_cast<int16_t>(static_cast<uint16_t>(v ^ 0x8000));
}
int32_t ReadEven(BankWave w, uint32_t phase) {
  // Without interpolation this is a staircase of 64 steps per cycle, and the guard is not touched.
  return static_cast<int16_t>(static_cast<uint16_t>((w[(phase >> 25) & 0x7E] * 256) ^ 0x8000));
}
int32_t ReadCoarse(BankWave w, uint32_t phase) {
  return static_cast<int16_t>(static_cast<uint16_t>((w[(phase >> 25) & 0x78] * 256) ^ 0x8000));
}

}  // namespace

void ShapeOscillator::RenderWavetables(const uint8_t* sync, int16_t* out, int n) {
  // The filtered value is kept between blocks so that a jittery COLOR does not flip between two
  // tables at a boundary.
  previous_parameter_[1] = Hysteresis(previous_parameter_[1], parameter_[1], 64);
  const WavetableDef& table = kWavetableDefs[(5 * previous_parameter_[1]) >> 13];
  // The bits of x above 15 pick the wave and the low 15, doubled, the fade. With count 8 and
  // TIMBRE 10000, x is 80000: wave 2, fade 28928 of 65536. The table needs count + 1 waves.
  const int32_t x = parameter_[0] * table.count;
  const BankWave a = Bank(table.waves[x >> 15]);
  const BankWave b = Bank(table.waves[(x >> 15) + 1]);
  const uint32_t fade = static_cast<uint32_t>(2 * x) & 0xFFFE;
  const uint32_t half = phase_increment_ >> 1;
  for (int j = 0; j < n; ++j) {
    int32_t sum = 0;
    for (int k = 0; k < 2; ++k) {
      // Two reads half an increment apart are averaged per output sample, and a sync restarts the
      // cycle at the first of them.
      phase_ += half;
      if (k == 0 && sync[j]) phase_ = 0;
      sum += Crossfade(Read(a, phase_), Read(b, phase_), fade) >> 1;
    }
    out[j] = static_cast<int16_t>(sum);
  }
}

void ShapeOscillator::RenderWaveMap(const uint8_t* sync, int16_t* out, int n) {
  const int32_t timbre = parameter_[0];
  const int32_t color = parameter_[1];
  // The 16 by 16 map has 15 gaps per axis, so i and j stop at 14 and their + 1 neighbours stay
  // inside.
  const int i = (15 * timbre) >> 15;
  const int j = (15 * color) >> 15;
  const BankWave w00 = Bank(kWaveMap[i * 16 + j]);
  const BankWave w01 = Bank(kWaveMap[i * 16 + j + 1]);
  const BankWave w10 = Bank(kWaveMap[(i + 1) * 16 + j]);
  const BankWave w11 = Bank(kWaveMap[(i + 1) * 16 + j + 1]);
  // Twice the remainder of 15 * timbre: at TIMBRE 16384 the row is 7 and fi is 32768, halfway to
  // row 8.
  const uint32_t fi = static_cast<uint32_t>(30 * timbre) & 0xFFE0;
  const uint32_t fj = static_cast<uint32_t>(30 * color) & 0xFFE0;
  const uint32_t half = phase_increment_ >> 1;
  auto read = [&](uint32_t phase) {
    const int32_t near = Mix(Read(w00, phase), Read(w01, phase), fj);
    const int32_t far = Mix(Read(w10, phase), Read(w11, phase), fj);
    return Mix(near, far, fi) >> 1;
  };
  for (int k = 0; k < n; ++k) {
    phase_ += half;
    if (sync[k]) phase_ = 0;
    const int32_t first = read(phase_);
    phase_ += half;
    out[k] = static_cast<int16_t>(first + read(phase_));
  }
}

void ShapeOscillator::RenderWaveLine(const uint8_t* sync, int16_t* out, int n) {
  constexpr int kLast = static_cast<int>(kWaveLine.size()) - 1;
  int32_t& s = smoothed_parameter_;
  // Each block closes a quarter of the gap to 2 * TIMBRE, so s settles near 0..65534 and s >> 10
  // covers the 64 places on the line.
  s = (3 * s + 2 * parameter_[0]) >> 2;
  const int position = (s >> 10) & kLast;
  // kept holds the last block's s halved, so >> 9 gives that block's position. It must be read
  // before it is overwritten below.
  const BankWave previous = Bank(kWaveLine[dsp::Clamp(state_.wave_line.kept >> 9, 0, kLast)]);
  const BankWave current = Bank(kWaveLine[position]);
  // The top of the line has no wave after it: it fades into itself.
  const BankWave next = Bank(kWaveLine[position < kLast ? position + 1 : kLast]);
  state_.wave_line.kept = s >> 1;
  const uint32_t u = static_cast<uint32_t>(s << 6) & 0xFFFF;
  const int32_t color = parameter_[1];
  // m runs from 0 to 65528 within each quarter of COLOR. Each quarter ends on the blend the next
  // one starts from, so crossing a border makes no jump.
  const uint32_t m = static_cast<uint32_t>(color << 3) & 0xFFF8;
  // Two steps per sample take the fade from 0 to just under 65536 over the block, hiding a change
  // of wave. n must not be zero.
  const uint32_t fade_step = 32768 / static_cast<uint32_t>(n);
  uint32_t fade = 0;
  auto read = [&](uint32_t phase) -> int32_t {
    const int32_t block_blend = Mix(Read(previous, phase), Read(current, phase), fade);
    const int32_t line_blend = Mix(Read(current, phase), Read(next, phase), u);
    if (color < 8192) return Mix(Mix(ReadEven(previous, phase), ReadEven(current, phase), fade), block_blend, m);
    if (color < 16384) return Mix(block_blend, line_blend, m);
    const int32_t even = Mix(ReadEven(current, phase), ReadEven(next, phase), u);
    if (color < 24576) return Mix(line_blend, even, m);
    return Mix(even, Mix(ReadCoarse(current, phase), ReadCoarse(next, phase), u), m);
  };
  for (int j = 0; j < n; ++j) {
    if (sync[j]) phase_ = 0;
    const int32_t first = read(phase_);
    fade += fade_step;
    const int32_t second = read(phase_ + (phase_increment_ >> 1));
    fade += fade_step;
    phase_ += phase_increment_;
    out[j] = static_cast<int16_t>((first + second) >> 1);
  }
}

void ShapeOscillator::RenderWavePara(const uint8_t*, int16_t* out, int n) {
  // Four voices of a chord COLOR picks, gliding between neighbouring chords
  // near each step's middle.
  uint32_t* phase = state_.para.phase;
  if (TakeStrike()) {
    // Random starting phases keep the four voices from peaking together at each strike.
    for (int k = 0; k < 4; ++k) phase[k] = Rand();
  }
  const int32_t color = parameter_[1];
  const int c = color >> 11;
  const int32_t step = (color >> 6) & 31;
  // Of the 2048 COLOR values per chord only the middle 128 glide: 960 gives 0, 1024 gives 32768
  // and 1087 gives 65024.
  const int64_t glide = step < 15 ? 0 : (step <= 16 ? ((color << 9) ^ 0x8000) & 0xFE00 : 0xFFFF);
  // Voice 0 plays the note itself; the other three get their increments below, from pitches capped
  // at 16383.
  uint32_t increment[4] = {phase_increment_};
  for (int k = 1; k < 4; ++k) {
    const int64_t from = kParaChords[c][k - 1];
    const int64_t to = kParaChords[c + 1][k - 1];
    const int64_t voice_pitch = pitch_ + from + ((to - from) * glide >> 16);
    increment[k] = IncrementFromPitch(static_cast<int32_t>(voice_pitch < 16383 ? voice_pitch : 16383));
  }
  const int32_t timbre = parameter_[0];
  // TIMBRE 32767 picks entry 31, so its neighbour is the last of the 33.
  const BankWave a = Bank(kParaWaves[timbre >> 10]);
  const BankWave b = Bank(kParaWaves[(timbre >> 10) + 1]);
  const uint32_t fade = static_cast<uint32_t>(timbre & 1023) << 6;
  for (int j = 0; j < n; ++j) {
    int32_t sum = 0;
    for (int k = 0; k < 4; ++k) {
      phase[k] += increment[k];
      sum += Crossfade(Read(a, phase[k]), Read(b, phase[k]), fade);
    }
    out[j] = static_cast<int16_t>(sum >> 2);
  }
}

}  // namespace tesmar
