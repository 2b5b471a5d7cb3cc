/*
 * Renders FM operators in blocks and works out which render function suits each part of an
 * algorithm. CompileFmAlgorithms splits each opcode row into runs of operators that feed one
 * another, looks for a kernel that renders the run in one pass, and otherwise gives the operators
 * single kernels that pass their signal over buses. The resulting slots hold kernel, run length
 * and buses. Kernels keep phases in the operators and the last two feedback outputs in
 * feedback_state, so both must persist between blocks.
 */
#include "vornel/fm_algorithms.h"

#include <algorithm>

#include "dsp/ramp.h"
#include "vornel/sine.h"

namespace vornel {

// Order within a row matters: an operator without kFmAdd overwrites its bus, and later ones read
// what it left there.
const uint8_t kFmAlgorithmOpcodes[kFmAlgorithmCount][kFmOperatorCount] = {
    {0x71, 0x11, 0x11, 0x14, 0x01, 0x14}, {0x01, 0x11, 0x11, 0x14, 0x71, 0x14},
    {0x71, 0x11, 0x14, 0x01, 0x11, 0x14}, {0x31, 0x11, 0x54, 0x01, 0x11, 0x14},
    {0x71, 0x14, 0x01, 0x14, 0x01, 0x14}, {0x31, 0x54, 0x01, 0x14, 0x01, 0x14},
    {0x71, 0x11, 0x05, 0x14, 0x01, 0x14}, {0x01, 0x11, 0x75, 0x14, 0x01, 0x14},
    {0x01, 0x11, 0x05, 0x14, 0x71, 0x14}, {0x01, 0x05, 0x14, 0x71, 0x11, 0x14},
    {0x71, 0x05, 0x14, 0x01, 0x11, 0x14}, {0x01, 0x05, 0x05, 0x14, 0x71, 0x14},
    {0x71, 0x05, 0x05, 0x14, 0x01, 0x14}, {0x71, 0x05, 0x11, 0x14, 0x01, 0x14},
    {0x01, 0x05, 0x11, 0x14, 0x71, 0x14}, {0x71, 0x11, 0x02, 0x25, 0x05, 0x14},
    {0x01, 0x11, 0x02, 0x25, 0x75, 0x14}, {0x01, 0x11, 0x11, 0x75, 0x05, 0x14},
    {0x71, 0x14, 0x14, 0x01, 0x11, 0x14}, {0x01, 0x05, 0x14, 0x71, 0x14, 0x14},
    {0x01, 0x14, 0x14, 0x71, 0x14, 0x14}, {0x71, 0x14, 0x14, 0x14, 0x01, 0x14},
    {0x71, 0x14, 0x14, 0x01, 0x14, 0x04}, {0x71, 0x14, 0x14, 0x14, 0x04, 0x04},
    {0x71, 0x14, 0x14, 0x04, 0x04, 0x04}, {0x71, 0x05, 0x14, 0x01, 0x14, 0x04},
    {0x01, 0x05, 0x14, 0x71, 0x14, 0x04}, {0x04, 0x71, 0x11, 0x14, 0x01, 0x14},
    {0x71, 0x14, 0x01, 0x14, 0x04, 0x04}, {0x04, 0x71, 0x11, 0x14, 0x04, 0x04},
    {0x71, 0x14, 0x04, 0x04, 0x04, 0x04}, {0x74, 0x04, 0x04, 0x04, 0x04, 0x04},
};

namespace {

constexpr float kMaxFrequency = 0.5f;
constexpr float kMaxAmplitude = 4.0f;
constexpr float kPhaseScale = 4294967296.0f;

inline uint32_t Increment(float frequency) {
  // The cap comes before the conversion, so the product is at most 2^31 and fits; frequencies must
  // not be negative.
  return static_cast<uint32_t>(std::min(frequency, kMaxFrequency) * kPhaseScale);
}

// Each sample takes the ramp's value, then steps it: the block ends one step
// short of the target, which the operator stores for the next block.
inline dsp::Ramp<float> AmplitudeRamp(FmOperator& op, float amplitude, size_t n) {
  return {op.amplitude, std::min(amplitude, kMaxAmplitude), n};
}

// Phase offset per unit of the last two outputs: 2^(feedback - 9) cycles,
// none at feedback 0.
inline float FeedbackCycles(int feedback) {
  // Feedback 1 gives 1/256 of a cycle and 7 gives 1/4, applied to the sum of the two outputs.
  return feedback > 0 ? static_cast<float>(1 << feedback) * (1.0f / 512.0f) : 0.0f;
}

// Modulation source of a kernel: an input bus, none, or the feedback path.
enum class Source { Bus, None, Feedback };

// Source and add mode are template parameters, so the sample loop has no branches for them. The in
// buffer is read only for Source::Bus.
template <Source kSource, bool kAdd>
void RenderOperator(FmOperator* ops, const float* frequencies, const float* amplitudes,
                    float* feedback_state, int feedback, const float* in, float* out, size_t n) {
  const uint32_t increment = Increment(frequencies[0]);
  dsp::Ramp<float> amplitude = AmplitudeRamp(ops[0], amplitudes[0], n);
  uint32_t phase = ops[0].phase;
  const float fb_cycles = FeedbackCycles(feedback);
  // Read whatever the source is, so feedback_state must point to two floats even for kernels
  // without feedback.
  float y1 = feedback_state[0], y2 = feedback_state[1];
  for (size_t k = 0; k < n; ++k) {
    // Unsigned overflow is the wrap from one cycle to the next.
    phase += increment;
    uint32_t p = phase;
    if constexpr (kSource == Source::Bus) p += PhaseOffset(in[k]);
    if constexpr (kSource == Source::Feedback) p += PhaseOffset((y1 + y2) * fb_cycles);
    // The amplitude is applied before the output is fed back, so feedback weakens as the operator
    // fades.
    const float y = SinePm(p) * amplitude.value();
    if constexpr (kSource == Source::Feedback) {
      y2 = y1;
      y1 = y;
    }
    if constexpr (kAdd) {
      out[k] += y;
    } else {
      out[k] = y;
    }
    amplitude.Next();
  }
  ops[0].phase = phase;
  if constexpr (kSource == Source::Feedback) {
    feedback_state[0] = y1;
    feedback_state[1] = y2;
  }
}

// A chain of kCount operators whose last feeds back into its first, so the
// loop runs sample by sample in one pass.
template <int kCount>
void RenderFeedbackChain(FmOperator* ops, const float* frequencies, const float* amplitudes,
                         float* feedback_state, int feedback, const float*, float* out, size_t n) {
  uint32_t increment[kCount], phase[kCount];
  dsp::Ramp<float> amplitude[kCount];
  for (int i = 0; i < kCount; ++i) {
    increment[i] = Increment(frequencies[i]);
    amplitude[i] = AmplitudeRamp(ops[i], amplitudes[i], n);
    phase[i] = ops[i].phase;
  }
  const float fb_cycles = FeedbackCycles(feedback);
  float y1 = feedback_state[0], y2 = feedback_state[1];
  for (size_t k = 0; k < n; ++k) {
    phase[0] += increment[0];
    // The first operator is modulated by the chain's last two outputs, and each later one by its
    // predecessor in the same sample. Block-wise rendering could not do this, as the loop needs
    // the end of the chain before the next sample starts.
    float y = SinePm(phase[0] + PhaseOffset((y1 + y2) * fb_cycles)) * amplitude[0].value();
    for (int i = 1; i < kCount; ++i) {
      phase[i] += increment[i];
      y = SinePm(phase[i] + PhaseOffset(y)) * amplitude[i].value();
    }
    y2 = y1;
    y1 = y;
    out[k] += y;
    for (dsp::Ramp<float>& a : amplitude) a.Next();
  }
  for (int i = 0; i < kCount; ++i) ops[i].phase = phase[i];
  feedback_state[0] = y1;
  feedback_state[1] = y2;
}

struct KernelEntry {
  int count;
  int source;  // -2 input bus, -1 none, k >= 0 feedback from operator k of the run
  bool add;
  FmKernel kernel;
};

// The longer kernels exist only for runs that feed back from their last operator and add to their
// bus. The row with count 0 ends the search.
constexpr KernelEntry kFmKernelTable[] = {
    {1, -2, false, RenderOperator<Source::Bus, false>},
    {1, -2, true, RenderOperator<Source::Bus, true>},
    {1, -1, false, RenderOperator<Source::None, false>},
    {1, -1, true, RenderOperator<Source::None, true>},
    {1, 0, false, RenderOperator<Source::Feedback, false>},
    {1, 0, true, RenderOperator<Source::Feedback, true>},
    {3, 2, true, RenderFeedbackChain<3>},
    {2, 1, true, RenderFeedbackChain<2>},
    {0, 0, false, nullptr},
};

int Destination(uint8_t e) { return e & kFmDestinationMask; }
int SourceField(uint8_t e) { return (e >> kFmSourceShift) & 3; }
bool Adds(uint8_t e) { return (e & kFmAdd) != 0; }

const KernelEntry* FindKernel(int count, int source, bool add) {
  for (const KernelEntry* k = kFmKernelTable; k->count != 0; ++k) {
    if (k->count == count && k->source == source && k->add == add) return k;
  }
  return nullptr;
}

// Counts the operators from i on that can be rendered as one: a run goes on while an operator
// overwrites the very bus the next one reads.
int RunLength(const uint8_t* e, int i) {
  if (i == kFmOperatorCount - 1) return 1;
  for (int j = 0;; ++j) {
    if (i + j == kFmOperatorCount - 1) return kFmOperatorCount - i;
    const uint8_t cur = e[i + j], next = e[i + j + 1];
    if (!Adds(cur) && Destination(cur) == SourceField(next)) continue;
    // If the operator after the run reads the bus the first one writes, that signal must really
    // reach the bus, so the first goes alone. Say the first writes bus 1 and the second reads it
    // and adds elsewhere: the result is 1 if the third also reads bus 1, 2 if it has no source.
    return SourceField(next) == Destination(e[i]) ? 1 : j + 1;
  }
}

int SourceCode(const uint8_t* e, int i, int n) {
  const int field = SourceField(e[i]);
  if (field == 0) return -1;
  if (field != kFmSourceFeedback) return -2;
  // Stays -3 when no operator in the run feeds back; no table row has that source, so the lookup
  // fails.
  int last = -3;
  for (int j = 0; j < n; ++j) {
    if (e[i + j] & kFmFeedsBack) last = j;
  }
  return last;
}

}  // namespace

void CompileFmAlgorithms(CompiledFmAlgorithms& compiled) {
  for (int a = 0; a < kFmAlgorithmCount; ++a) {
    const uint8_t* e = kFmAlgorithmOpcodes[a];
    FmSlot* slots = compiled[a];
    // Cleared first, so the operators a longer run swallows keep a null kernel.
    for (int i = 0; i < kFmOperatorCount; ++i) slots[i] = {nullptr, 0, 0, 0};
    int i = 0;
    while (i < kFmOperatorCount) {
      const int n = RunLength(e, i);
      const uint8_t last = e[i + n - 1];
      if (const KernelEntry* k = FindKernel(n, SourceCode(e, i, n), Adds(last))) {
        // The run reads the first operator's source and writes the last one's destination. With
        // feedback, input_bus holds kFmSourceFeedback, which is no bus to read from.
        slots[i] = {k->kernel, n, SourceField(e[i]), Destination(last)};
        i += n;
        continue;
      }
      // No kernel renders the whole run: this operator goes alone.
      if (const KernelEntry* k = FindKernel(1, SourceCode(e, i, 1), Adds(e[i]))) {
        slots[i] = {k->kernel, 1, SourceField(e[i]), Destination(e[i])};
      }
      // Only one operator is used up, so the rest of the run is measured again from the next one.
      ++i;
    }
  }
}

}  // namespace vornel
