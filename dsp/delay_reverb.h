#pragma once
#include <cstdint>
#include <cstring>

namespace dsp {

// A delay line inside the reverb memory: offsets from the write position.
struct ReverbLine {
  int base;
  int length;
  constexpr int Tail() const { return base + length - 1; }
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

// The shared topology of the delay-memory reverbs: four input all-passes
// feeding a two-branch tank, every line in one ring of 16-bit samples with a
// single write position moving backwards. `Layout` gives the memory size, the
// sample scale, the lines and the modulated taps:
//   kSize, kScale, kSampleRate, kInput[4], kTank1a, kTank1b, kDelay1, kTank2a,
//   kTank2b, kDelay2, kSmear (+ kSmearOffset, kSmearDepth), kDelay2Offset,
//   kDelay2Depth, kDelay1Modulated (+ kDelay1Offset, kDelay1Depth).
template <class Layout>
class DelayReverb {
 public:
  static constexpr int kSize = Layout::kSize;
  static constexpr float kSampleRate = Layout::kSampleRate;
  static_assert((kSize & (kSize - 1)) == 0, "the memory wraps by mask");

  // The owner's set-up: `memory` holds kSize entries and is cleared here.
  void Init(int16_t* delay_memory) {
    memory = delay_memory;
    Clear();
    lfo_1.Start(0.5f, Layout::kSampleRate);
    lfo_2.Start(0.3f, Layout::kSampleRate);
    diffusion = 0.625f;
    low_pass = 0.7f;
  }

  // Silence: the delay memory and the tank filters emptied.
  void Clear() {
    std::memset(memory, 0, sizeof(int16_t) * kSize);
    write_position = 0;
    low_pass_state_1 = low_pass_state_2 = 0.0f;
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

 protected:
  void Tick(float& left, float& right) {
    write_position = (write_position - 1) & (kSize - 1);
    if ((write_position & 31) == 0) {
      lfo_1.Step();
      lfo_2.Step();
    }
    const float a1 = lfo_1.a;
    const float a2 = lfo_2.a;
    const float k = diffusion;

    if constexpr (Layout::kSmear) {
      const ReverbLine& first = Layout::kInput[0];
      Write(first.base + 100,
            ReadAt(first.base, Layout::kSmearOffset + Layout::kSmearDepth * a1));
    }

    float x = (left + right) * input_gain;
    for (const ReverbLine& line : Layout::kInput) x = AllpassP(line, k, x);
    const float diffused = x;

    x = diffused +
        time * ReadAt(Layout::kDelay2.base, Layout::kDelay2Offset + Layout::kDelay2Depth * a2);
    low_pass_state_1 += low_pass * (x - low_pass_state_1);
    x = AllpassN(Layout::kTank1a, k, low_pass_state_1);
    x = AllpassP(Layout::kTank1b, k, x);
    Write(Layout::kDelay1.base, x);
    const float out_left = x;

    float delayed;
    if constexpr (Layout::kDelay1Modulated)
      delayed = ReadAt(Layout::kDelay1.base, Layout::kDelay1Offset + Layout::kDelay1Depth * a1);
    else
      delayed = Read(Layout::kDelay1.Tail());
    x = diffused + time * delayed;
    low_pass_state_2 += low_pass * (x - low_pass_state_2);
    x = AllpassP(Layout::kTank2a, k, low_pass_state_2);
    x = AllpassN(Layout::kTank2b, k, x);
    Write(Layout::kDelay2.base, x);
    const float out_right = x;

    left += amount * (2.0f * out_left - left);
    right += amount * (2.0f * out_right - right);
  }

 private:
  static constexpr float kToMemory = Layout::kScale;
  static constexpr float kFromMemory = 1.0f / Layout::kScale;

  float Read(int offset) const {
    return static_cast<float>(memory[(write_position + offset) & (kSize - 1)]) * kFromMemory;
  }
  // Saturates instead of wrapping, so a loud input only bounds the tail; the
  // selects also send a NaN to a bound rather than into an undefined cast.
  void Write(int offset, float x) {
    float v = x * kToMemory;
    v = v < 32767.0f ? v : 32767.0f;
    v = v > -32768.0f ? v : -32768.0f;
    memory[(write_position + offset) & (kSize - 1)] = static_cast<int16_t>(v);
  }
  float ReadAt(int base, float offset) const {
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
