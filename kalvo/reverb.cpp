#include "kalvo/reverb.h"

namespace kalvo {
namespace {

constexpr int kSize = ReverbLayout::kSize;
constexpr int kMask = kSize - 1;
constexpr float kToMemory = ReverbLayout::kScale;
constexpr float kFromMemory = 1.0f / ReverbLayout::kScale;
constexpr dsp::ReverbLines kLayoutLines = ReverbLayout::kLines;
constexpr dsp::ReverbTap kTap2 = ReverbLayout::kDelay2Tap;
constexpr dsp::ReverbTap kTap1 = *ReverbLayout::kDelay1Tap;
constexpr int kRun = 8;  // samples per run: one vector of memory entries

// The lowest and past the highest offset a tap's two reads can reach from
// its line's base; the LFO's swing a whisker past 0.5 stays well inside.
constexpr int TapLow(dsp::ReverbTap tap) { return static_cast<int>(tap.offset - 0.5f * tap.depth) - 2; }
constexpr int TapHigh(dsp::ReverbTap tap) { return static_cast<int>(tap.offset + 0.5f * tap.depth) + 3; }

// A run's samples are kept latest first: entry j of an array is sample
// kRun - 1 - j. The write position moves down, so a line's entries for the
// run then lie upwards from the pointer that Span returns, in the same
// order as the arrays.
struct RunMemory {
  int16_t* memory;
  int lowest;  // the write position of the run's last sample

  // The run's entries of a line at `offset`, and `extra` entries above
  // them, or null where they would wrap.
  int16_t* Span(int offset, int extra = 0) const {
    const int start = (lowest + offset) & kMask;
    return start + kRun + extra <= kSize ? memory + start : nullptr;
  }
};

// The memory's sample from a float, as the sample-by-sample path stores it:
// trunc(x * scale) saturated, a NaN to the highest value. The bounds and
// the conversion sit in loops of their own, or the compiler keeps branches.
void Store(const float* x, int16_t* out) {
  float v[kRun];
  for (int j = 0; j < kRun; ++j) {
    const float s = x[j] * kToMemory;
    const float high = s < 32767.0f ? s : 32767.0f;  // a NaN too
    v[j] = high > -32768.0f ? high : -32768.0f;
  }
  for (int j = 0; j < kRun; ++j) out[j] = static_cast<int16_t>(static_cast<int32_t>(v[j]));
}

// All-pass over a run of x in place: sign 1 adds the tail first, sign -1
// subtracts it, as the P and N kinds.
void Allpass(int16_t* base, const int16_t* tail, float k, float sign, float* x) {
  float y[kRun];
  for (int j = 0; j < kRun; ++j) {
    const float t = static_cast<float>(tail[j]) * kFromMemory;
    y[j] = x[j] + sign * k * t;
    x[j] = t - sign * k * y[j];
  }
  Store(y, base);
}

// Reads of a tap for each sample of the run, `low` pointing at its line's
// entries at TapLow.
void ReadTap(const int16_t* low, dsp::ReverbTap tap, const float* lfo, float* out) {
  for (int j = 0; j < kRun; ++j) {
    const float offset = tap.offset + tap.depth * lfo[j];
    const int i = static_cast<int>(offset);
    const float f = offset - static_cast<float>(i);
    const int16_t* const at = low + (i - TapLow(tap)) + j;
    const float a = static_cast<float>(at[0]) * kFromMemory;
    const float b = static_cast<float>(at[1]) * kFromMemory;
    out[j] = a + (b - a) * f;
  }
}

}  // namespace

void Reverb::Process(float* left, float* right, size_t count) {
  size_t i = 0;
  while (i < count) {
    if (count - i >= kRun && ProcessRun(left + i, right + i)) {
      i += kRun;
    } else {
      DelayReverb::Process(left + i, right + i, 1);
      ++i;
    }
  }
}

bool Reverb::ProcessRun(float* left, float* right) {
  const RunMemory run{memory, (write_position - kRun) & kMask};
  int16_t* input_base[4];
  const int16_t* input_tail[4];
  bool whole = true;
  for (int l = 0; l < 4; ++l) {
    input_base[l] = run.Span(kLayoutLines.input[l].base);
    input_tail[l] = run.Span(kLayoutLines.input[l].Tail());
    whole = whole && input_base[l] && input_tail[l];
  }
  const dsp::ReverbLine tank[4] = {kLayoutLines.tank_1a, kLayoutLines.tank_1b, kLayoutLines.tank_2a, kLayoutLines.tank_2b};
  int16_t* tank_base[4];
  const int16_t* tank_tail[4];
  for (int l = 0; l < 4; ++l) {
    tank_base[l] = run.Span(tank[l].base);
    tank_tail[l] = run.Span(tank[l].Tail());
    whole = whole && tank_base[l] && tank_tail[l];
  }
  int16_t* const delay_1 = run.Span(kLayoutLines.delay_1.base);
  int16_t* const delay_2 = run.Span(kLayoutLines.delay_2.base);
  const int16_t* const tap_1 = run.Span(kLayoutLines.delay_1.base + TapLow(kTap1), TapHigh(kTap1) - TapLow(kTap1));
  const int16_t* const tap_2 = run.Span(kLayoutLines.delay_2.base + TapLow(kTap2), TapHigh(kTap2) - TapLow(kTap2));
  if (!(whole && delay_1 && delay_2 && tap_1 && tap_2)) return false;

  float lfo_1_a[kRun], lfo_2_a[kRun];
  for (int i = 0; i < kRun; ++i) {
    write_position = (write_position - 1) & kMask;
    if ((write_position & 31) == 0) {
      lfo_1.Step();
      lfo_2.Step();
    }
    lfo_1_a[kRun - 1 - i] = lfo_1.a;
    lfo_2_a[kRun - 1 - i] = lfo_2.a;
  }
  const float k = diffusion;

  float diffused[kRun];
  for (int j = 0; j < kRun; ++j) diffused[j] = (left[kRun - 1 - j] + right[kRun - 1 - j]) * input_gain;
  for (int l = 0; l < 4; ++l) Allpass(input_base[l], input_tail[l], k, 1.0f, diffused);

  float out_left[kRun], out_right[kRun], read[kRun];
  ReadTap(tap_2, kTap2, lfo_2_a, read);
  for (int j = kRun - 1; j >= 0; --j) {
    low_pass_state_1 += low_pass * (diffused[j] + time * read[j] - low_pass_state_1);
    out_left[j] = low_pass_state_1;
  }
  Allpass(tank_base[0], tank_tail[0], k, -1.0f, out_left);
  Allpass(tank_base[1], tank_tail[1], k, 1.0f, out_left);
  Store(out_left, delay_1);

  ReadTap(tap_1, kTap1, lfo_1_a, read);
  for (int j = kRun - 1; j >= 0; --j) {
    low_pass_state_2 += low_pass * (diffused[j] + time * read[j] - low_pass_state_2);
    out_right[j] = low_pass_state_2;
  }
  Allpass(tank_base[2], tank_tail[2], k, 1.0f, out_right);
  Allpass(tank_base[3], tank_tail[3], k, -1.0f, out_right);
  Store(out_right, delay_2);

  for (int i = 0; i < kRun; ++i) {
    left[i] += amount * (2.0f * out_left[kRun - 1 - i] - left[i]);
    right[i] += amount * (2.0f * out_right[kRun - 1 - i] - right[i]);
  }
  return true;
}

}  // namespace kalvo
