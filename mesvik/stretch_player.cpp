/*
 * Plays a recording through two windows that take turns, each starting as the other reaches its
 * midpoint. LoadCorrelator packs the signs that follow the latest window's midpoint and those
 * around the next search position, and starts the search. Play schedules the next window at the
 * best match found by then, which also lets LoadCorrelator load again. Stepping the correlator in
 * between is left to the caller.
 */
#include "mesvik/stretch_player.h"

#include <algorithm>
#include <cmath>

#include "dsp/clamp.h"
#include "dsp/semitones.h"

namespace mesvik {
namespace {

// A new STRETCH start glides the read position in from 1 over two blocks.
constexpr float kFadeStep = 0.5f;

// Packs the signs of `bits` samples read every `step` (16.16) from `from`
// into `out`; returns the number of words written.
template <class Sample>
int PackSigns(const Recording<Sample>& rec, int from, int span, int step, uint32_t* out,
              int max_words) {
  const int length = rec.size();
  from = Wrap(from, length);
  int words = 0;
  uint32_t word = 0;
  int k = 0;
  for (;; ++k) {
    // 64 bits, as the 16.16 product would overflow an int past 32767 samples.
    const int64_t at = static_cast<int64_t>(k) * step;
    if ((at >> 16) >= span || words >= max_words) break;
    int i = from + static_cast<int>(at >> 16);
    if (i >= length) i -= length;
    const float f = static_cast<float>(at & 0xFFFF) * (1.0f / 65536.0f);
    float v = rec.channel[0]->Read(i) + (rec.channel[0]->Read(i + 1) - rec.channel[0]->Read(i)) * f;
    if (rec.channels == 2)
      v += rec.channel[1]->Read(i) + (rec.channel[1]->Read(i + 1) - rec.channel[1]->Read(i)) * f;
    word |= static_cast<uint32_t>(v > 0.0f) << (31 - (k & 31));
    if ((k & 31) == 31) {
      out[words++] = word;
      word = 0;
    }
  }
  if ((k & 31) != 0 && words < max_words) out[words++] = word;  // padded with zeros
  return words;
}

}  // namespace

void StretchPlayer::Init(SignCorrelator* correlator) {
  correlator_ = correlator;
  // Both windows start out done, so the first block schedules one and
  // STRETCH plays from the start.
  windows_[0] = windows_[1] = StretchWindow{};
  window_size_ = 2048;
  target_pitch_ = current_pitch_ = 0.0f;
  effective_position_ = 0.0f;
  size_ = 0.0f;
  ratio_ = 1.0f;
  correlator_loaded_ = false;
  aligned_position_ = search_position_ = 0;
  fade_phase_ = 0.0f;
}

template <class Sample>
void StretchPlayer::LoadCorrelator(const Recording<Sample>& rec) {
  if (correlator_loaded_) return;
  // Above 2048 samples the step grows with the window so that the bit count holds: at ratio 1,
  // 2048 samples by 1.25 and 4096 by 2.5 both give 1639 bits, padded to 52 words.
  const float spread = dsp::Clamp(static_cast<float>(window_size_) / 2048.0f, 1.0f, 2.0f);
  const int step = static_cast<int>(spread * 65536.0f * std::max(ratio_, 1.25f));
  const int bits = 32 * PackSigns(rec, aligned_position_, window_size_, step,
                                  correlator_->source(), SignCorrelator::kWords);
  PackSigns(rec, search_position_ - window_size_, 2 * window_size_, step,
            correlator_->destination(), SignCorrelator::kWords);
  correlator_->StartSearch(bits, search_position_ + window_size_ / 2 - window_size_, step);
  correlator_loaded_ = true;
}

// Starts w at the match found, then prepares the next search. The order matters: start, envelope
// and increment must use the window size and ratio the search ran with, so both change for the
// following window after w has taken them.
template <class Sample>
void StretchPlayer::ScheduleAlignedWindow(const Recording<Sample>& rec, StretchWindow& w) {
  correlator_loaded_ = false;
  w.successor_scheduled = false;
  const float jump = target_pitch_ - current_pitch_;
  current_pitch_ += std::clamp(jump, -12.0f, 12.0f);
  w.envelope_scale = 2.0f / static_cast<float>(window_size_);
  w.increment = static_cast<uint32_t>(ratio_ * 65536.0f);
  ratio_ = dsp::SemitonesToRatio(current_pitch_);

  const int length = rec.size();
  // Bits to samples, dropping 4 fraction bits first to give the product room: 100 bits at 1.25
  // samples, ((81920 >> 4) * 100) >> 12, is 125.
  const int aligned = correlator_->offset() +
                      (((correlator_->increment() >> 4) * correlator_->best_candidate()) >> 12);
  w.start = Wrap(length - window_size_ / 2 + aligned, length);
  w.phase = 0;
  w.done = false;
  w.half_done = false;

  const int target = static_cast<int>(4096.0f * dsp::SemitonesToRatio(60.0f * size_ - 60.0f));
  const int difference = target - window_size_;
  // Moves by 1/32 of the difference per window, and not at all within 64: from 2048 towards 4096
  // the size becomes 2112.
  if (difference > 64 || difference < -64) {
    window_size_ += difference >> 5;
    window_size_ -= window_size_ % 4;
  }
  // Position 0 searches nearest the head and 1 farthest back; a recording too short for the margin
  // leaves a range of zero.
  const int span = std::max(
      0, length - (static_cast<int>(static_cast<float>(window_size_) * 2.0f / ratio_) +
                   2 * window_size_));
  search_position_ = rec.head() - window_size_ -
                     static_cast<int>(effective_position_ * static_cast<float>(span));
  aligned_position_ = aligned;
}

// The envelope e runs from 0 to 2 and folds into a triangle: with 2048 samples, offsets 512 and
// 1536 both give 0.5. Reading up to three samples past i relies on the buffer's mirrored ones.
template <class Sample>
void StretchWindow::OverlapAdd(const Recording<Sample>& rec, dsp::FloatFrame& out) {
  if (done) return;
  const int offset = static_cast<int>(phase >> 16);
  const float e = envelope_scale * static_cast<float>(offset);
  half_done = e >= 1.0f;
  done = e >= 2.0f;
  const float g = (e >= 1.0f ? 2.0f - e : e) * (1.0f / 32768.0f);
  int i = start + offset;
  if (i >= rec.size()) i -= rec.size();
  const float t = static_cast<float>(phase & 0xFFFF) * (1.0f / 65536.0f);
  const float l = ReadHermite(*rec.channel[0], i, t);
  if (rec.channels == 1) {
    out.l += g * l;
    out.r += g * l;
  } else {
    out.l += g * l;
    out.r += g * ReadHermite(*rec.channel[1], i, t);
  }
  phase += increment;
}

template <class Sample>
void StretchPlayer::Play(const Recording<Sample>& rec, const TextureParameters& p,
                         dsp::FloatFrame* out, int count) {
  // With position 0.2, the first block after Init uses 0.6 and the second 0.2.
  fade_phase_ = std::min(fade_phase_ + kFadeStep, 1.0f);
  effective_position_ = p.position + (1.0f - fade_phase_) * (1.0f - p.position);
  target_pitch_ = p.pitch;
  size_ = p.size;
  if (windows_[0].done && windows_[1].done) {
    // Keeps the loop below from restarting windows_[0] on behalf of the finished windows_[1].
    windows_[1].successor_scheduled = true;
    ScheduleAlignedWindow(rec, windows_[0]);
  }
  for (int n = 0; n < count; ++n) {
    out[n] = {0.0f, 0.0f};
    windows_[0].OverlapAdd(rec, out[n]);
    windows_[1].OverlapAdd(rec, out[n]);
    for (int k = 0; k < 2; ++k) {
      StretchWindow& current = windows_[k];
      StretchWindow& next = windows_[1 - k];
      if (current.half_done && !current.successor_scheduled) {
        current.successor_scheduled = true;
        ScheduleAlignedWindow(rec, next);
        // Both windows have had their turn on this frame, so the new one joins here instead of a
        // frame late.
        next.OverlapAdd(rec, out[n]);
      }
    }
  }
}

#define MESVIK_STRETCH_FOR(Sample)                                                         \
  template void StretchPlayer::LoadCorrelator(const Recording<Sample>&);                   \
  template void StretchPlayer::Play(const Recording<Sample>&, const TextureParameters&,     \
                                    dsp::FloatFrame*, int);
MESVIK_STRETCH_FOR(int16_t)
MESVIK_STRETCH_FOR(uint8_t)
#undef MESVIK_STRETCH_FOR

}  // namespace mesvik
