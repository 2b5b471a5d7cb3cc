#pragma once
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/float_to_short.h"
#include "dsp/frames.h"
#include "mesvik/texture_processor.h"

namespace talv::testing {

// Drives a texture processor as the effect rack does: 32-frame blocks at
// 32 kHz, set-up, Prepare, parameters, Process. Settings are the rack's
// 0..1 values except pitch (semitones).
struct TextureRig {
  static constexpr int kRate = 32000;
  static constexpr int kBlock = 32;

  std::unique_ptr<uint8_t[]> large =
      std::make_unique<uint8_t[]>(mesvik::TextureProcessor::kLargeBufferSize);
  std::unique_ptr<uint8_t[]> small =
      std::make_unique<uint8_t[]>(mesvik::TextureProcessor::kSmallBufferSize);
  std::unique_ptr<mesvik::TextureProcessor> processor =
      std::make_unique<mesvik::TextureProcessor>();
  mesvik::PlaybackMode mode;
  int channels = 2;
  bool low_fidelity = false;
  // Wet only, no reverb, feedback or diffusion unless a test asks.
  mesvik::TextureParameters p;

  explicit TextureRig(mesvik::PlaybackMode m = mesvik::PlaybackMode::kGranular) : mode(m) {
    processor->Init(large.get(), mesvik::TextureProcessor::kLargeBufferSize, small.get(),
                    mesvik::TextureProcessor::kSmallBufferSize);
    p.position = 0.0f;
    p.size = 0.5f;
    p.pitch = 0.0f;
    p.density = 0.5f;
    p.texture = 0.5f;
    p.dry_wet = 1.0f;
    p.stereo_spread = 0.0f;
    p.feedback = 0.0f;
    p.reverb = 0.0f;
  }

  // Runs `frames` frames (rounded up to blocks); `source(n)` gives input
  // frame n of this call as floats. Returns left and right.
  std::pair<std::vector<float>, std::vector<float>> Run(
      int frames, const std::function<dsp::FloatFrame(int)>& source) {
    std::vector<float> l, r;
    dsp::ShortFrame in[kBlock], out[kBlock];
    for (int at = 0; at < frames; at += kBlock) {
      for (int i = 0; i < kBlock; ++i) {
        const dsp::FloatFrame f = source(at + i);
        in[i] = {dsp::FloatToShort<-32767, dsp::NanTo::kZero>(f.l, 32767.0f),
                 dsp::FloatToShort<-32767, dsp::NanTo::kZero>(f.r, 32767.0f)};
      }
      mesvik::TextureProcessor& t = *processor;
      if (channels != t.num_channels() || low_fidelity != t.low_fidelity()) t.MarkReset();
      t.set_playback_mode(mode);
      t.set_num_channels(channels);
      t.set_low_fidelity(low_fidelity);
      t.Prepare();
      t.parameters() = p;
      t.Process(in, out, kBlock);
      for (int i = 0; i < kBlock; ++i) {
        l.push_back(out[i].l / 32768.0f);
        r.push_back(out[i].r / 32768.0f);
      }
    }
    return {l, r};
  }
  std::pair<std::vector<float>, std::vector<float>> Silence(int frames) {
    return Run(frames, [](int) { return dsp::FloatFrame{0.0f, 0.0f}; });
  }
  std::pair<std::vector<float>, std::vector<float>> Tone(int frames, double hz, float level) {
    return Run(frames, [=, this](int n) {
      const float x = level * static_cast<float>(std::sin(2.0 * M_PI * hz * (phase_ + n) / kRate));
      if (n == frames - 1) phase_ += frames;
      return dsp::FloatFrame{x, x};
    });
  }

 private:
  double phase_ = 0.0;
};

}  // namespace talv::testing
