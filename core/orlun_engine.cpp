/*
 * Plays a four-channel slope generator as a pitched voice. Note calls only set flags; Render turns
 * those into per-sample gate flags, runs the generator in short pieces and mixes its four channels
 * down to stereo. The gate history, the pending retrigger and the last output mode carry over from
 * one Render to the next, so Init resets them along with the generator.
 */
#include <cmath>
#include <iterator>

#include "core/host.h"
#include "core/table_engine.h"
#include "dsp/clamp.h"
#include "dsp/gate_flags.h"
#include "orlun/slope_generator.h"

namespace talv {
namespace {

enum Param : int {
  kRampMode, kOutputMode, kSlope, kShape, kSmoothness, kShiftLevel, kTune, kFine, kOutputs, kParamCount
};

const char* const kRampLabels[] = {"AD", "LOOPING", "AR"};
const char* const kOutputLabels[] = {"GATES", "AMPLITUDE", "PHASE", "FREQUENCY"};
const char* const kOutputsLabels[] = {"OUT 1", "OUT 2", "OUT 3", "OUT 4", "1+3 / 2+4", "ALL"};

// Rows stand in Param order, because both are read with the same index. A choice default is
// index/(n-1): 2/3 with four labels gives 3 * 2/3 = 2, PHASE, and 0.8 with six labels gives 4,
// "1+3 / 2+4".
constexpr ParamDescriptor kParams[] = {
    {"RAMP MODE", "RAMP", ParamKind::Choice, 0.5f, 3, kRampLabels},
    {"OUTPUT MODE", "OUTMD", ParamKind::Choice, 2.0f / 3.0f, 4, kOutputLabels},
    {"SLOPE", "SLOPE", ParamKind::Percent, 0.5f, 0, nullptr},
    {"SHAPE", "SHAPE", ParamKind::Percent, 0.5f, 0, nullptr},
    {"SMOOTHNESS", "SMOTH", ParamKind::Percent, 0.5f, 0, nullptr},
    {"SHIFT/LEVEL", "SHIFT", ParamKind::Percent, 0.3f, 0, nullptr},
    kTuneParam,
    kFineParam,
    {"OUTPUTS", "OUTS", ParamKind::Choice, 0.8f, 6, kOutputsLabels},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(std::size(kParams) == kParamCount);

// The generator takes at most this many samples per call.
constexpr int kSubBlock = 8;
constexpr float kOutputGain = 0.16f;

class OrlunEngine final : public TableEngine {
 public:
  OrlunEngine() : TableEngine(kOrlunInfo) {}
  std::string ModelText(const float* p) const override {
    return std::string(ChoiceLabel(kParams[kOutputMode], p[kOutputMode])) + " / " +
           ChoiceLabel(kParams[kRampMode], p[kRampMode]);
  }

  void Init() override {
    generator_.Init();
    previous_output_ = -1;
    gate_ = false;
    retrigger_ = false;
    previous_flags_ = dsp::kGateLow;
  }

  void NoteOn(int, float) override {
    gate_ = true;
    retrigger_ = true;
  }
  void NoteOff() override { gate_ = false; }

  void Render(const float* params, float* out_l, float* out_r, int frames, float pitch) override {
    const int ramp = Choice(params, kRampMode);
    const int output = Choice(params, kOutputMode);
    const int outputs = Choice(params, kOutputs);
    // Smoothing state belongs to one output mode, so it is dropped on a change. After Init the
    // stored -1 matches no mode, which makes the first Render clear it too.
    if (output != previous_output_) {
      previous_output_ = output;
      generator_.ClearSmoothing();
    }
    const float note = TunedNote(params, kTune, kFine, pitch);
    // Each 12 semitones double the increment: note 69 gives kA4Increment itself, note 81 twice
    // that. The cap keeps high notes below half a cycle per sample.
    const float f = dsp::Clamp(std::exp2((note - 69.0f) / 12.0f) * kA4Increment, 0.0f, 0.45f);

    InPieces<kSubBlock>(frames, [&](int done, int n) {
      dsp::GateFlags flags[kSubBlock];
      for (int i = 0; i < n; ++i) {
        // A retrigger drops the gate for one sample so that it rises again.
        const bool high = gate_ && !(i == 0 && retrigger_);
        // The previous flags live in a member so that an edge is seen once, even when it falls
        // between two pieces or two Render calls.
        previous_flags_ = dsp::NextGateFlags(previous_flags_, high);
        flags[i] = previous_flags_;
      }
      // Cleared after the first piece, otherwise every piece would drop the gate again.
      retrigger_ = false;
      orlun::ChannelFrame channels[kSubBlock];
      generator_.Render(static_cast<orlun::RampMode>(ramp), static_cast<orlun::OutputMode>(output),
                        orlun::Range::Audio, flags, nullptr, channels, n, f, Knob(params, kSlope),
                        Knob(params, kShape), Knob(params, kSmoothness), Knob(params, kShiftLevel));
      for (int i = 0; i < n; ++i) {
        const float* c = channels[i].channel;
        float l, r;
        if (outputs < 4) {
          l = r = c[outputs];
        } else if (outputs == 4) {
          // Averaging rather than summing keeps a mix within the range of a single channel.
          l = 0.5f * (c[0] + c[2]);
          r = 0.5f * (c[1] + c[3]);
        } else {
          l = r = 0.25f * (c[0] + c[1] + c[2] + c[3]);
        }
        out_l[done + i] = kOutputGain * l;
        out_r[done + i] = kOutputGain * r;
      }
    });
  }

 private:
  orlun::SlopeGenerator generator_{};
  int previous_output_ = -1;
  bool gate_ = false;
  bool retrigger_ = false;
  dsp::GateFlags previous_flags_ = dsp::kGateLow;
};

}  // namespace

const EngineInfo kOrlunInfo = MakeEngineInfo(
    "ORLUN", "ORLUNIC MODULATOR 2", "FOUR LINKED SLOPES AT AUDIO RATE:\nPHASE, SPREAD, SPLIT AND GATE",
    0x4DD2FF, "orlun", kParams, true);

Engine* CreateOrlunEngine() { return new OrlunEngine(); }

}  // namespace talv
