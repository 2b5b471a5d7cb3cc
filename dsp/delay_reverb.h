#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "dsp/float_to_short.h"
#include "dsp/frames.h"

namespace dsp {

// A delay line inside the reverb memory: offsets from the write position.
struct ReverbLine {
  int base;
  int length;
  constexpr int Tail() const { return base + length - 1; }
};

// The lines of one memory, in memory order.
struct ReverbLines {
  ReverbLine input[4];
  ReverbLine tank_1a;
  ReverbLine tank_1b;
  ReverbLine delay_1;
  ReverbLine tank_2a;
  ReverbLine tank_2b;
  ReverbLine delay_2;
};

// A tap that an LFO moves: read at offset + depth * LFO from its line's base,
// the LFO swinging within -0.5..0.5.
struct ReverbTap {
  float offset;
  float depth;
};

// The 32768-entry memory that two of the reverbs share: its sample scale and
// its lines, delay 2 taking the rest of the memory.
struct ReverbMemory32768 {
  static constexpr int kSize = 32768;
  static constexpr float kScale = 32768.0f;
  static constexpr ReverbLines kLines = {{{0, 150}, {151, 214}, {366, 319}, {686, 527}},
                                         {1214, 2182},
                                         {3397, 2690},
                                         {6088, 4501},
                                         {10590, 2525},
                                         {13116, 2197},
                                         {15314, kSize - 15314}};
};

// Recursive cosine, stepped once per 32 samples: (a, b) -> (b, c b - a).
struct ReverbLfo {
  float a;
  float b;
  float c;

  void Start(float hz, float sample_rate) {
    const float g = 32.0f * hz / sample_rate;
    const float h = 0.25f - g;
    c = 16.0f * h * (1.0f - 2.0f * h);
    a = c * 0.25f;
    b = 0.5f;
  }
  void Step() {
    const float next = c * b - a;
    a = b;
    b = next;
  }
};

// The delay-memory reverb: four input all-passes feeding a two-branch tank,
// every line in one ring of 16-bit samples with a single write position
// moving backwards. `Layout` gives
//   kSize, kScale: the memory's entries and sample scale;
//   kSampleRate: the rate the LFOs are set for;
//   kLines: its ReverbLines;
//   kSmear: the tap of input all-pass 1 smeared into the same line by LFO 1,
//     or none;
//   kDelay2Tap: where the left branch reads delay 2, moved by LFO 2;
//   kDelay1Tap: where the right branch reads delay 1, moved by LFO 1, or none
//     for its tail.
template <class Layout>
class DelayReverb {
 public:
  static constexpr int kMemorySize = Layout::kSize;
  static constexpr float kSampleRate = Layout::kSampleRate;

  // The owner's set-up: `memory` holds kMemorySize entries and is cleared here.
  void Init(int16_t* delay_memory) {
    memory = delay_memory;
    Clear();
    lfo_1.Start(0.5f, kSampleRate);
    lfo_2.Start(0.3f, kSampleRate);
    diffusion = 0.625f;
    low_pass = 0.7f;
  }

  // Silence: the delay memory and the tank filters emptied.
  void Clear() {
    std::memset(memory, 0, sizeof(int16_t) * kMemorySize);
    write_position = 0;
    low_pass_state_1 = low_pass_state_2 = 0.0f;
  }

  // Two channels in place.
  void Process(float* left, float* right, size_t count) {
    for (size_t i = 0; i < count; ++i) Tick(left[i], right[i]);
  }
  // Stereo frames in place.
  void Process(FloatFrame* frames, size_t count) {
    for (size_t i = 0; i < count; ++i) Tick(frames[i].l, frames[i].r);
  }

  int write_position = 0;
  int16_t* memory = nullptr;
  ReverbLfo lfo_1{};
  ReverbLfo lfo_2{};
  float amount = 0.0f;
  float input_gain = 0.0f;
  float time = 0.0f;
  float diffusion = 0.0f;
  float low_pass = 0.0f;
  float low_pass_state_1 = 0.0f;
  float low_pass_state_2 = 0.0f;

 private:
  static constexpr ReverbLines kLines = Layout::kLines;
  static constexpr float kToMemory = Layout::kScale;
  static constexpr float kFromMemory = 1.0f / Layout::kScale;

  static consteval bool LinesFitTheMemory() {
    const ReverbLine order[] = {kLines.input[0], kLines.input[1], kLines.input[2], kLines.input[3],
                                kLines.tank_1a,  kLines.tank_1b,  kLines.delay_1,  kLines.tank_2a,
                                kLines.tank_2b,  kLines.delay_2};
    // Each line but the last is followed by a free entry, which holds the
    // line's own sample one step older than its tail: an interpolated read
    // just past a tail stays in the line's signal.
    int next_free = 0;
    for (const ReverbLine& line : order) {
      if (line.base < next_free || line.length < 1) return false;
      next_free = line.Tail() + 2;
    }
    return kLines.delay_2.Tail() == kMemorySize - 1;
  }
  // Every read that carries weight stays inside its line.
  static consteval bool TapFits(std::optional<ReverbTap> tap, ReverbLine line) {
    return !tap || (tap->offset - 0.5f * tap->depth >= 0.0f &&
                    tap->offset + 0.5f * tap->depth <= static_cast<float>(line.length - 1));
  }
  static_assert((kMemorySize & (kMemorySize - 1)) == 0, "the memory wraps by mask");
  static_assert(LinesFitTheMemory());
  static_assert(TapFits(Layout::kDelay2Tap, kLines.delay_2));
  static_assert(TapFits(Layout::kDelay1Tap, kLines.delay_1));
  // The smear writes at offset 100 of the first line.
  static_assert(TapFits(Layout::kSmear, kLines.input[0]) && kLines.input[0].length > 100);

  void Tick(float& left, float& right) {
    write_position = (write_position - 1) & (kMemorySize - 1);
    if ((write_position & 31) == 0) {
      lfo_1.Step();
      lfo_2.Step();
    }
    const float a1 = lfo_1.a;
    const float a2 = lfo_2.a;
    const float k = diffusion;

    if constexpr (Layout::kSmear.has_value()) {
      const ReverbLine& first = kLines.input[0];
      Write(first.base + 100, ReadAt(first.base, *Layout::kSmear, a1));
    }

    float x = (left + right) * input_gain;
    for (const ReverbLine& line : kLines.input) x = AllpassP(line, k, x);
    const float diffused = x;

    x = diffused + time * ReadAt(kLines.delay_2.base, Layout::kDelay2Tap, a2);
    low_pass_state_1 += low_pass * (x - low_pass_state_1);
    x = AllpassN(kLines.tank_1a, k, low_pass_state_1);
    x = AllpassP(kLines.tank_1b, k, x);
    Write(kLines.delay_1.base, x);
    const float out_left = x;

    float delayed;
    if constexpr (Layout::kDelay1Tap.has_value())
      delayed = ReadAt(kLines.delay_1.base, *Layout::kDelay1Tap, a1);
    else
      delayed = Read(kLines.delay_1.Tail());
    x = diffused + time * delayed;
    low_pass_state_2 += low_pass * (x - low_pass_state_2);
    x = AllpassP(kLines.tank_2a, k, low_pass_state_2);
    x = AllpassN(kLines.tank_2b, k, x);
    Write(kLines.delay_2.base, x);
    const float out_right = x;

    left += amount * (2.0f * out_left - left);
    right += amount * (2.0f * out_right - right);
  }

  float Read(int offset) const {
    return static_cast<float>(memory[(write_position + offset) & (kMemorySize - 1)]) * kFromMemory;
  }
  // Saturates instead of wrapping, so a loud input only bounds the tail.
  void Write(int offset, float x) {
    memory[(write_position + offset) & (kMemorySize - 1)] =
        FloatToShort<-32768, NanTo::kHighest>(x, kToMemory);
  }
  float ReadAt(int base, ReverbTap tap, float lfo) const {
    const float offset = tap.offset + tap.depth * lfo;
    const int i = static_cast<int>(offset);
    const float f = offset - static_cast<float>(i);
    const float a = Read(base + i);
    const float b = Read(base + i + 1);
    return a + (b - a) * f;
  }
  float AllpassP(const ReverbLine& line, float k, float x) {
    const float t = Read(line.Tail());
    x += k * t;
    Write(line.base, x);
    return t - k * x;
  }
  float AllpassN(const ReverbLine& line, float k, float x) {
    const float t = Read(line.Tail());
    x -= k * t;
    Write(line.base, x);
    return t + k * x;
  }
};

}  // namespace dsp
