/*
 * Stands in for the voice around an engine: it fills the parameter array, renders slice by slice
 * and hands over input at block starts. The slice count and the sine's phase outlive each call, so
 * successive renders continue one signal.
 */
#include "support/engine_probe.h"

#include <cmath>
#include <numbers>

namespace talv::testing {

EngineProbe::EngineProbe(Engine* engine) : engine_(engine) {
  engine_->Init();
  const int n = engine_->ParamCount();
  for (int p = 0; p < n; ++p) params[p] = engine_->ParamTable()[p].default_value;
  // The common parameters follow the engine's own, so common parameter p sits at index n + p.
  for (int p = 0; p < kCommonParamCount; ++p) params[n + p] = CommonParamTable()[p].default_value;
}

void EngineProbe::SetChoice(int param, int index) {
  const int count = engine_->ParamTable()[param].choice_count;
  // Spreads the choices evenly over 0 to 1: index 2 of 5 gives 2 / 4 = 0.5. A single choice would
  // divide by zero.
  params[param] = count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.0f;
}

void EngineProbe::Render(size_t samples, float pitch, std::vector<float>* left,
                         std::vector<float>* right) {
  float l[kSliceFrames], r[kSliceFrames];
  size_t done = 0;
  while (done < samples) {
    if (slices_++ % kSlicesPerBlock == 0) FeedBlock();
    engine_->Render(params, l, r, kSliceFrames, pitch);
    // The engine always advances by whole slices: 30 samples take two slices of 24, and the last
    // 18 frames are dropped, not kept for the next call.
    for (int k = 0; k < kSliceFrames && done < samples; ++k, ++done) {
      if (left) left->push_back(l[k]);
      if (right) right->push_back(r[k]);
    }
  }
}

std::vector<float> EngineProbe::Capture(size_t samples, float pitch) {
  std::vector<float> out;
  out.reserve(samples);
  Render(samples, pitch, &out);
  return out;
}

std::vector<float> EngineProbe::CaptureMono(size_t samples, float pitch) {
  std::vector<float> l, r;
  Render(samples, pitch, &l, &r);
  for (size_t i = 0; i < l.size(); ++i) l[i] = 0.5f * (l[i] + r[i]);
  return l;
}

void EngineProbe::FeedSine(double hz, float level) {
  input_step_ = 2.0 * std::numbers::pi * hz / kSampleRate;
  input_level_ = level;
}

void EngineProbe::FeedBlock() {
  int source = -1;
  // The phase stands still while nothing is fed.
  if (input_level_ == 0.0f || !engine_->ModSourceVoice(params, &source)) return;
  float block[kBlockFrames];
  for (float& x : block) {
    x = input_level_ * static_cast<float>(std::sin(input_phase_));
    input_phase_ = std::fmod(input_phase_ + input_step_, 2.0 * std::numbers::pi);
  }
  engine_->SetExternalInput(block, block, kBlockFrames);
}

}  // namespace talv::testing
