/*
 * Plays a recording as a gliding delay while live and as a crossfaded loop while frozen. Live
 * blocks leave loop_phase_ at zero, which makes the first frozen frame latch a loop from the
 * current parameters. Later changes of position and size wait for the loop's end, while pitch acts
 * from the next block.
 */
#include "mesvik/loop_delay_player.h"

#include <algorithm>

#include "dsp/clamp.h"
#include "dsp/semitones.h"

namespace mesvik {
namespace {

// The recording at `position` samples (20.12 fixed point, wrapped into the
// buffer), Hermite-interpolated, both channels; divided by 32768.
template <class Sample>
dsp::FloatFrame ReadAt(const Recording<Sample>& rec, float position) {
  // Position 10.25 gives 41984: index 10, fraction 1024/4096. Negative positions clamp to 0
  // instead of wrapping, so callers add the buffer length first.
  const int fixed = dsp::TruncClamp(position * 4096.0f, 0, 0x7FFFFFFF);
  const int i = Wrap(fixed >> 12, rec.size());
  const float t = static_cast<float>(fixed & 4095) * (1.0f / 4096.0f);
  const float l = ReadHermite(*rec.channel[0], i, t) * (1.0f / 32768.0f);
  const float r = rec.channels == 2 ? ReadHermite(*rec.channel[1], i, t) * (1.0f / 32768.0f) : l;
  return {l, r};
}

}  // namespace

void LoopDelayPlayer::Init() { *this = LoopDelayPlayer{}; }

template <class Sample>
void LoopDelayPlayer::Play(const Recording<Sample>& rec, const TextureParameters& p,
                           dsp::FloatFrame* out, int count) {
  const float length = static_cast<float>(rec.size());
  const float longest = static_cast<float>(static_cast<int>(length - 64.0f));
  const float head = static_cast<float>(rec.head());
  if (!p.freeze) {
    for (int t = 0; t < count; ++t) {
      smoothed_delay_ += 5e-5f * (p.position * longest - smoothed_delay_);
      out[t] = ReadAt(rec, length + head - static_cast<float>(count - t) - 3.0f - smoothed_delay_);
    }
    loop_phase_ = 0.0f;  // each freeze begins a new cycle on its first frame
    return;
  }
  const float duration = (0.01f + 0.99f * p.size * p.size * p.size) * longest;
  // Counted backwards from near the head to the loop's end; the loop begins a further `duration`
  // back.
  float start = 64.0f + 0.9375f * longest * p.position;
  if (start + duration >= longest) start = longest - duration;
  const float ratio = dsp::SemitonesToRatio(p.pitch);
  // In phase units: at ratio 0.5 it is 32, still 64 output frames; at ratio 2 it stays 64, passed
  // in 32 frames.
  const float crossfade = std::min(64.0f * ratio, 64.0f);
  const float from = length + head - 4.0f;
  for (int t = 0; t < count; ++t) {
    if (loop_phase_ == 0.0f || loop_phase_ >= loop_duration_) {
      const float kept = loop_phase_ >= loop_duration_ ? loop_duration_
                                                       : std::min(previous_phase_, loop_duration_);
      // Where the old loop stopped, so the tail plays on from there. With duration 1000, start 200
      // and a stop at phase 300, this is 900 behind `from`. A loop that ran out gives just its
      // start.
      tail_start_ = loop_duration_ - kept + loop_start_;
      loop_start_ = start;
      loop_duration_ = duration;
      crossfade_length_ = crossfade;
      loop_phase_ = 0.0f;
    }
    // Advancing before the read keeps the phase off zero, which would latch a new loop on the next
    // frame.
    loop_phase_ += ratio;
    previous_phase_ = loop_phase_;
    const float fade =
        crossfade_length_ == 0.0f ? 1.0f : dsp::Clamp(loop_phase_ / crossfade_length_, 0.0f, 1.0f);
    dsp::FloatFrame y = ReadAt(rec, from - (loop_duration_ - loop_phase_ + loop_start_));
    y.l *= fade;
    y.r *= fade;
    if (fade < 1.0f) {
      const dsp::FloatFrame tail = ReadAt(rec, from - (tail_start_ - loop_phase_));
      y.l += tail.l * (1.0f - fade);
      y.r += tail.r * (1.0f - fade);
    }
    out[t] = y;
  }
}

template void LoopDelayPlayer::Play(const Recording<int16_t>&, const TextureParameters&,
                                    dsp::FloatFrame*, int);
template void LoopDelayPlayer::Play(const Recording<uint8_t>&, const TextureParameters&,
                                    dsp::FloatFrame*, int);

}  // namespace mesvik
