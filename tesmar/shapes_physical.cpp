// The physical models PLUCKED, BOWED, BLOWN and FLUTED, in the shared delay
// memory. BOWED and FLUTED keep their lines at byte resolution.
#include <array>

#include "tesmar/helpers.h"
#include "tesmar/lookup.h"
#include "tesmar/shape_oscillator.h"

namespace tesmar {
namespace {

constexpr int kStringCount = 3;
constexpr int kStringLength = 1024;  // plus a guard entry for interpolation
constexpr uint32_t kUnit = 65536;    // one sample in 16.16 lengths
// A string that a newer pluck has replaced fades with a time constant of
// 30 ms (counted in output pairs), so that its ringing cannot mask the new
// note.
constexpr int32_t kFullLevel = 1 << 15;
constexpr int32_t kFadePairs = kSampleRate / 2 * 30 / 1000;
constexpr int32_t kFadeFactor = 65536 - 65536 / kFadePairs;  // per pair, in 1/65536

// A delay line value kept at byte resolution.
int16_t ToByte(int32_t x) {
  x >>= 8;
  return static_cast<int16_t>(x < -128 ? -128 : (x > 127 ? 127 : x));
}

// The line read `length` (16.16) behind write position k, interpolated.
int64_t ReadBehind(const int16_t* line, uint32_t mask, uint32_t k, uint32_t length) {
  const uint32_t whole = length >> 16;
  const int64_t fraction = length & 0xFFFF;
  return (65535 - fraction) * line[(k - whole) & mask] + fraction * line[(k - whole - 1) & mask];
}

// The delay a loop's filters add at a pitch, 16.16 samples, from a table
// per semitone: one value at each semitone, or each semitone's two ends.
int64_t LoopDelayAt(const std::array<int32_t, 129>& table, int32_t pitch) {
  const int32_t p = pitch < 0 ? 0 : (pitch > 16383 ? 16383 : pitch);
  const int64_t a = table[p >> 7];
  return a + ((table[(p >> 7) + 1] - a) * (p & 127) >> 7);
}
int64_t LoopDelayAt(const std::array<std::array<int32_t, 2>, 128>& table, int32_t pitch) {
  const int32_t p = pitch < 0 ? 0 : (pitch > 16383 ? 16383 : pitch);
  const std::array<int32_t, 2>& ends = table[p >> 7];
  return ends[0] + ((int64_t{ends[1]} - ends[0]) * (p & 127) >> 7);
}

}  // namespace

void ShapeOscillator::RenderPlucked(const uint8_t*, int16_t* out, int n) {
  ShapeState::Plucked& s = state_.plucked;
  // The strings advance once per output pair: twice the per-sample increment.
  const uint32_t increment = 2 * phase_increment_;
  if (TakeStrike()) {
    s.active = (s.active + 1) % kStringCount;
    ShapeState::PluckedString& p = s.string[s.active];
    // Short lines for high notes, so the read moves at most two entries
    // per pair.
    int32_t shift = 0;
    while ((increment >> shift) > (1u << 23)) ++shift;
    p.shift = shift;
    p.size = kStringLength >> shift;
    p.mask = p.size - 1;
    p.write = 0;
    p.increment = increment;
    p.max_increment = 2 * increment;
    p.initialization = p.size * ((3 * parameter_[1] >> 1) + 8192) >> 16;
    p.level = kFullLevel;
  }
  // TIMBRE below the middle shortens the decay, above it stretches it.
  const int32_t timbre = parameter_[0];
  const uint32_t update_probability = 131072 - 31 * (static_cast<uint32_t>(timbre) >> 3);

  // Each pass of the averaging moves the stored wave half an entry towards
  // the reader, which would raise the pitch by size / (size - 1/2); the
  // string slows down by that much, scaled by how often it averages.
  ShapeState::PluckedString& active = s.string[s.active];
  const uint32_t target = increment < active.max_increment ? increment : active.max_increment;
  const uint32_t averaged = timbre < 16384 || update_probability >= 65536 ? 65536 : update_probability;
  const uint32_t drift = static_cast<uint32_t>(uint64_t{target >> (11 - active.shift)} * averaged >> 16);
  active.increment = target - drift;
  int32_t loss = 4096 - static_cast<int32_t>(increment >> 14);
  loss = loss < 256 ? 256 : loss;
  loss = timbre < 16384 ? (16384 - timbre) * loss >> 14 : 0;

  RenderPairs(out, n, s.previous_y, [&](int) {
    int32_t y = 0;
    for (int v = 0; v < kStringCount; ++v) {
      ShapeState::PluckedString& p = s.string[v];
      int16_t* line = delay_line_ + v * (kStringLength + 1);
      if (v != s.active) p.level = p.level * kFadeFactor >> 16;
      if (p.initialization > 0) {
        --p.initialization;
        const int32_t x = (line[p.initialization] + 3 * SignedHigh(Rand())) >> 2;
        line[p.initialization] = static_cast<int16_t>(x);
        y += x * p.level >> 15;
        continue;
      }
      p.phase += p.increment;
      const int32_t read = ((p.phase >> (22 + p.shift)) + 2) & p.mask;
      while (p.write != read) {
        const int32_t next = (p.write + 1) & p.mask;
        const uint32_t r = Rand();
        if (timbre < 16384 || update_probability >= (r & 0xFFFF)) {
          int32_t average = (line[p.write] + line[next]) / 2;
          if (loss) average = average * (32768 - loss) >> 15;
          line[p.write] = static_cast<int16_t>(average);
        }
        if (p.write == 0) line[p.size] = line[0];
        p.write = next;
      }
      const uint32_t position = p.phase >> p.shift;
      const uint32_t i = position >> 22;
      const int32_t fraction = static_cast<int32_t>((position >> 6) & 0xFFFF);
      const int32_t x = line[i] + static_cast<int32_t>((int64_t{line[i + 1]} - line[i]) * fraction >> 16);
      y += x * p.level >> 15;
    }
    return dsp::ClampSample(y);
  });
}

void ShapeOscillator::RenderBowed(const uint8_t*, int16_t* out, int n) {
  constexpr uint32_t kNeckMask = 4095;
  constexpr uint32_t kBridgeMask = 1023;
  ShapeState::Bowed& s = state_.bowed;
  int16_t* neck = delay_line_;
  int16_t* bridge = delay_line_ + kNeckMask + 1;
  if (TakeStrike()) {
    s = ShapeState::Bowed{};
    for (uint32_t i = 0; i <= kNeckMask + 1 + kBridgeMask; ++i) delay_line_[i] = 0;
  }
  // The string's loop runs once per pair: half the period, less what the
  // bridge filter delays at this pitch; COLOR moves the bow along it.
  int64_t total = static_cast<int64_t>(delay_ >> 1) - LoopDelayAt(kBowLoopDelay, pitch_);
  int64_t to_bridge = (total >> 8) * ((parameter_[1] >> 9) + 6);
  while (to_bridge > 1023 * int64_t{kUnit} || total - to_bridge > 4095 * int64_t{kUnit}) {
    total >>= 1;
    to_bridge >>= 1;
  }
  const uint32_t bridge_length = static_cast<uint32_t>(to_bridge < 0 ? 0 : to_bridge);
  const uint32_t neck_length = static_cast<uint32_t>(total - to_bridge < 0 ? 0 : total - to_bridge);
  const int32_t pressure = 172 - (parameter_[0] >> 8);
  RenderPairs(out, n, s.previous_y, [&](int) {
    const int32_t b = static_cast<int32_t>(ReadBehind(bridge, kBridgeMask, s.write, bridge_length) >> 16);
    const int32_t v = static_cast<int32_t>(ReadBehind(neck, kNeckMask, s.write, neck_length) >> 16) * 256;
    s.lp = static_cast<int32_t>((int64_t{s.lp} * kBowBridgePole + int64_t{b} * 3586048) >> 15);
    const int32_t bow = (kBowEnvelope[(s.excitation + 1) >> 1] + kBowEnvelope[s.excitation >> 1]) >> 1;
    const int64_t w = int64_t{v} + s.lp + bow;
    int64_t x = w * pressure >> 5;
    x = x < 0 ? -x : x;
    x = x < 131071 ? x : 131071;
    const int32_t velocity = static_cast<int32_t>(w * kBowFriction[x >> 9] >> 15);
    neck[s.write & kNeckMask] = ToByte(velocity - s.lp);
    bridge[s.write & kBridgeMask] = ToByte(velocity - v);
    // A two-pole body resonance on the bridge.
    const int32_t z = (s.z1 * 6948 >> 12) - (s.z2 * 2959 >> 12) + static_cast<int32_t>(int64_t{b} * 1677568 >> 15);
    const int32_t y = dsp::ClampSample(int64_t{z} - s.z2);
    s.z2 = s.z1;
    s.z1 = z;
    ++s.write;
    ++s.excitation;
    return y;
  });
  s.write &= kNeckMask;
  if (s.excitation > 1440) s.excitation = 1440;
}

void ShapeOscillator::RenderBlown(const uint8_t*, int16_t* out, int n) {
  constexpr uint32_t kMask = 2047;
  ShapeState::Blown& s = state_.blown;
  int16_t* bore = delay_line_;
  if (TakeStrike()) {
    s = ShapeState::Blown{};
    for (uint32_t i = 0; i <= kMask; ++i) bore[i] = 0;
  }
  // A reed at a closed bore: the inverting reflection makes the period
  // twice the round trip, which is the line and the half sample of the
  // reflection's two-point average.
  int64_t length = static_cast<int64_t>(delay_ >> 1) - kUnit / 2;
  while (length > 2047 * int64_t{kUnit}) length >>= 1;
  const uint32_t bore_length = static_cast<uint32_t>(length < 0 ? 0 : length);
  const int64_t a = kBodyFilterTable[dsp::Clamp((pitch_ + (parameter_[1] >> 1) - 8192) >> 7, 0, 127)];
  const int64_t breath_level = 28000 - (parameter_[0] >> 1);
  for (int j = 0; j < n; ++j) {
    const int64_t r = ReadBehind(bore, kMask, s.write, bore_length) >> 17;
    const int64_t breath = ((breath_level * SignedHigh(Rand()) >> 15) * 26214 >> 15) + 26214;
    const int64_t e = ((s.previous_read + r) * -3891 >> 12) - breath;
    int64_t reed = e * -1229 >> 12;
    reed = (reed < -55705 ? -55705 : (reed > 9829 ? 9829 : reed)) + 22938;
    const int32_t x = dsp::ClampSample(breath + (e * reed >> 15));
    bore[s.write & kMask] = static_cast<int16_t>(x);
    s.y = static_cast<int32_t>((s.y * (4096 - a) + a * x) >> 12);
    out[j] = static_cast<int16_t>(s.y);
    s.previous_read = static_cast<int32_t>(r);
    ++s.write;
  }
  s.write &= kMask;
}

void ShapeOscillator::RenderFluted(const uint8_t*, int16_t* out, int n) {
  constexpr uint32_t kBoreMask = 4095;
  constexpr uint32_t kJetMask = 1023;
  ShapeState::Fluted& s = state_.fluted;
  int16_t* bore = delay_line_;
  int16_t* jet = delay_line_ + kBoreMask + 1;
  if (TakeStrike()) {
    s = ShapeState::Fluted{};
    for (uint32_t i = 0; i <= kBoreMask + 1 + kJetMask; ++i) delay_line_[i] = 0;
  }
  // COLOR sets how much of the loop the jet takes. The bore's own
  // reflection, inverted, asks for a bore of three quarters of the loop; the
  // round trip through the jet asks for jet plus bore. The note settles
  // between the two, weighted by what each returns (a half, and about 0.64
  // from the saturating jet), so the bore takes that share of the jet's
  // offset from a quarter.
  int64_t total = 2 * static_cast<int64_t>(delay_);
  int64_t jet_total = (total >> 8) * ((parameter_[1] >> 10) + 48);
  auto bore_for = [&] { return 3 * total / 4 + 9 * (total / 4 - jet_total) / 16; };
  // Lines too long to fit are halved: the note then sounds an octave up,
  // and the filters are voiced for that.
  int32_t sounding = pitch_;
  while (bore_for() > 4095 * int64_t{kUnit} || jet_total > 1023 * int64_t{kUnit}) {
    total >>= 1;
    jet_total >>= 1;
    sounding += kOctave;
  }
  // Both paths pass the body filter and the DC blocker: the bore gives back
  // the delay they add at the sounding pitch (the blocker's lead makes that
  // a lengthening in the low register).
  const int64_t bore_total = bore_for() - LoopDelayAt(kFluteLoopDelay, sounding);
  const uint32_t jet_length = static_cast<uint32_t>(jet_total);
  const uint32_t bore_length = static_cast<uint32_t>(bore_total < 0 ? 0 : bore_total);
  const int64_t a = kBodyFilterTable[FluteBodyRow(sounding >> 7)];
  const int64_t noise = 2100 - (parameter_[0] >> 4);
  for (int j = 0; j < n; ++j) {
    const int64_t bo = ReadBehind(bore, kBoreMask, s.write, bore_length) >> 16;
    const int64_t je = ReadBehind(jet, kJetMask, s.write, jet_length);
    const int64_t breath = 2 * kFluteBreathEnvelope[s.breath];
    const int32_t lp = static_cast<int32_t>((s.lp * (4096 - a) - 512 * a * bo) >> 12);
    s.dc = (lp - s.lp) + static_cast<int32_t>(int64_t{s.dc} * kFluteBlockerPole >> 12);
    s.lp = lp;
    const int64_t turbulence = (SignedHigh(Rand()) * noise >> 12) * breath >> 15;
    jet[s.write & kJetMask] = ToByte(static_cast<int32_t>((breath + turbulence - (s.dc >> 1)) >> 1));
    const int64_t jet_index = je < 0 ? 0 : je;
    const int64_t shaped_index = ((jet_index >> 7) & ~int64_t{511}) < 65535 ? (jet_index >> 7) & ~int64_t{511} : 65535;
    bore[s.write & kBoreMask] = ToByte(((s.dc >> 1) + kFluteJetTable[shaped_index >> 8]) >> 1);
    out[j] = static_cast<int16_t>(dsp::ClampSample(bo * 256));
    ++s.write;
    if ((n - j - 1) % 4 != 0) ++s.breath;
  }
  s.write &= kBoreMask;
  if (s.breath > 360) s.breath = 360;
}

}  // namespace tesmar
