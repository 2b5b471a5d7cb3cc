#include "vornel/word_speaker.h"

#include <algorithm>

#include "dsp/semitones.h"
#include "vornel/engine.h"

namespace vornel {
namespace {

constexpr int kBuiltIn = -1;
constexpr float kOversampling = 6.0f;         // voice samples per LPC sample at the rest clock
constexpr float kFrameSamples = 1200.0f;      // 25 ms at the voice rate
constexpr float kRestPitch = 100.0f / kReferenceSampleRate;  // the coded speech's reference pitch

}  // namespace

const LpcFrame& WordSpeaker::Frame(int bank, int i) const {
  const int last = FrameCount(bank) - 1;
  i = std::clamp(i, 0, std::max(last, 0));
  return bank == kBuiltIn ? kLpcBuiltInFrames[i] : bank_->frame(i);
}

int WordSpeaker::FrameCount(int bank) const {
  return bank == kBuiltIn ? kLpcBuiltInFrameCount : bank_->frame_count();
}

void WordSpeaker::Render(bool free_running, bool rising, int bank, float* excitation, float* speech, size_t n,
                         float f0, float prosody, float speed, float position, float timbre, float gain) {
  const float r = dsp::SemitonesToRatio(36.0f * timbre - 18.0f);
  float v = 0.0f;
  if (timbre < 0.4f) v = 18.0f - 45.0f * timbre;
  if (timbre > 0.6f) v = 27.000002f - 45.0f * timbre;
  const float q = dsp::SemitonesToRatio(v - 24.0f * speed);

  int length;
  if (bank == kBuiltIn) {
    length = kLpcBuiltInVowels;
    if (rising) {
      // A consonant frame chosen by pitch, position and timbre, then back to
      // the vowels.
      const int t = static_cast<int>(8.0f * (7.0f * f0 + position + 3.0f * timbre)) % 10;
      current_ = t + kLpcBuiltInVowels;
      end_ = current_ + 1;
      samples_left_ = 0;
    }
  } else {
    length = bank_->frame_count();
    if (bank_->Load(bank)) {
      current_ = end_ = -1;
      samples_left_ = 0;
      length = bank_->frame_count();
    }
    if (rising) {
      const int words = bank_->word_count();
      if (words > 0) {
        const int w = std::min(static_cast<int>(static_cast<float>(words) * position), words - 1);
        current_ = bank_->word_start(w);
        end_ = bank_->word_start(w + 1) - 1;
      } else {
        current_ = end_ = -1;
      }
      samples_left_ = 0;
    }
  }

  if (current_ == -1 && samples_left_ == 0) {
    if (length >= 2) {
      const float x = (static_cast<float>(length) - 1.0001f) * position;
      const int i = static_cast<int>(x);
      synth_.PlayFrame(Frame(bank, i), Frame(bank, i + 1), x - static_cast<float>(i));
    }
  } else {
    if (samples_left_ == 0) {
      // Frame() repeats the last real frame where current + 1 runs past the
      // table: a consonant struck on the last built-in frame reads no further.
      synth_.PlayFrame(Frame(bank, current_), Frame(bank, current_ + 1), 0.0f);
      ++current_;
      if (current_ >= end_) current_ = (bank == kBuiltIn || free_running) ? -1 : end_;
      samples_left_ = static_cast<uint64_t>(kFrameSamples * q);
    }
    samples_left_ = samples_left_ > n ? samples_left_ - n : 0;
  }

  // Triggered, a bank says nothing until its first word: scanning its frames
  // is what the free-running speaker does.
  if (bank != kBuiltIn && !free_running && current_ == -1) gain = 0.0f;

  // The lattice runs at r/6 of the voice rate; each of its samples is spread
  // over the voice samples with a band-limited step.
  const float pitch_scale = f0 / (kRestPitch * r);
  const float gain_step = (gain - gain_) / static_cast<float>(n);
  for (size_t k = 0; k < n; ++k) {
    clock_ += r / kOversampling;
    float out[2] = {next_[0], next_[1]};
    if (clock_ >= 1.0f) {
      clock_ -= 1.0f;
      float d[2];
      synth_.Render(&d[0], &d[1], 1, prosody, pitch_scale);
      const float t = kOversampling * clock_ / r;
      for (int c = 0; c < 2; ++c) {
        const float delta = d[c] - held_[c];
        held_[c] = d[c];
        out[c] += delta * t * t * 0.5f;
        next_[c] = d[c] - delta * (1.0f - t) * (1.0f - t) * 0.5f;
      }
    } else {
      next_[0] = held_[0];
      next_[1] = held_[1];
    }
    gain_ += gain_step;
    excitation[k] = gain_ * out[0];
    speech[k] = gain_ * out[1];
  }
  gain_ = gain;
}

}  // namespace vornel
