/*
 * Plays a recording as short overlapping grains. For each block Play lists the free slots, decides
 * sample by sample whether a grain starts, and lets ScheduleGrain fix that grain's course from the
 * current parameters. The active grains then add themselves to the cleared output, and a smoothed
 * gain evens out the sum. Grains live on across blocks, while free_ and envelope_ are scratch.
 * Init must come first, and count must not exceed kMaxBlock, the size of envelope_.
 */
#include "mesvik/grain_player.h"

#include "dsp/clamp.h"
#include "dsp/fixed_point.h"
#include "dsp/random.h"
#include "dsp/semitones.h"
#include "mesvik/fast_inverse_sqrt.h"
#include "mesvik/tables.h"

namespace mesvik {
namespace {

constexpr float kEndMark = -1.0f;
constexpr float kWordScale = 2.3283064e-10f;  // 2^-32

}  // namespace

void GrainPlayer::Init(int channels, int max_grains) {
  channels_ = channels;
  max_grains_ = max_grains < kMaxGrains ? max_grains : kMaxGrains;
  quality_threshold_ = max_grains_ * 3 / 4;
  smoothed_count_ = 0.0f;
  output_gain_ = 1.0f;
  size_hint_ = 1024.0f;
  since_last_ = 0.0f;
  free_count_ = max_grains_;
  for (Grain& g : grains_) g = Grain{};
}

void GrainPlayer::ScheduleGrain(Grain& g, const TextureParameters& p, int pre_delay,
                                int buffer_size, int write_position, int quality) {
  const float pan = 0.5f + (static_cast<float>(dsp::Random::NextWord()) * kWordScale - 0.5f) *
                               p.stereo_spread;
  const float ratio = dsp::SemitonesToRatio(p.pitch);
  const float length = static_cast<float>(buffer_size);
  // SIZE 1 lands on the table's last entry, whose neighbour is itself.
  float size = dsp::InterpolateClamped(kGrainSizeTable.data(), kGrainSizeTable.size(),
                                       256.0f * p.size);
  // A grain reads size * ratio samples, so this caps its span at a quarter of the buffer: at ratio
  // 4 and length 65536, size is at most 4096.
  if (ratio > 1.0f && size > 0.25f * length / ratio) size = 0.25f * length / ratio;

  g.increment = static_cast<uint32_t>(ratio * 65536.0f);
  g.phase = 0;
  g.envelope_phase = 0.0f;
  g.size = static_cast<int>(size) & ~1;
  // The envelope phase crosses 0..2 in size steps, peaking halfway.
  g.envelope_increment = 2.0f / static_cast<float>(g.size);
  g.pre_delay = pre_delay;
  // At position 0 the grain starts size * ratio back and ends where the head now stands. At
  // position 1 it starts length - size back, so the head, moving on by size samples meanwhile,
  // doesn't overtake it. With length 65536, size 1024 and ratio 2, that is 2048 and 64512.
  const int back =
      static_cast<int>(size * ratio + (length - size * (1.0f + ratio)) * p.position);
  g.start = Wrap(write_position + buffer_size - back, buffer_size);

  const float shape = p.grain_window_shape;
  if (shape >= 0.5f) {
    g.window_warp = 2.0f * shape - 1.0f;
    g.trapezoid_slope = 0.0f;
  } else {
    g.window_warp = 0.0f;
    // Shape 0 gives slope 50, nearly a rectangle, and 0.49 gives 1, the plain triangle. The 0.01
    // keeps shape 0 from dividing by zero.
    g.trapezoid_slope = 0.5f / (shape + 0.01f);
  }
  if (channels_ == 1) {
    const float x = 256.0f * pan;
    g.gain_left = dsp::InterpolateClamped(kSineTable.data(), kSineTable.size(), x);
    g.gain_right = dsp::InterpolateClamped(kSineTable.data(), kSineTable.size(), x + 256.0f);
  } else if (pan < 0.5f) {
    g.gain_left = 1.0f;
    g.gain_right = 2.0f * pan;
  } else {
    g.gain_left = 2.0f * (1.0f - pan);
    g.gain_right = 1.0f;
  }
  g.quality = quality;
  g.active = true;
  // A running average of grain sizes, from which Play derives the spacing of new grains.
  size_hint_ += 0.1f * (size - size_hint_);
}

template <class Sample>
void Grain::OverlapAdd(const Recording<Sample>& rec, dsp::FloatFrame* out, float* envelope,
                       int count) {
  if (!active) return;
  // Delays the start to the sample of the block at which the grain was scheduled; later blocks
  // find 0 here.
  if (pre_delay > 0) {
    const int skip = pre_delay < count ? pre_delay : count;
    out += skip;
    count -= skip;
    pre_delay -= skip;
  }
  // The envelope first, so the sample loop has no branch on its form.
  for (int n = 0; n < count; ++n) {
    const float e = envelope_phase;
    const float tri = e >= 1.0f ? 2.0f - e : e;
    float v;
    if (window_warp != 0.0f) {
      // The triangle reaches 1, so the read lands on the window's last
      // entry; the clamped read keeps its neighbour inside the table.
      const float w = quality == 2 ? dsp::InterpolateClamped(kGrainWindow.data(),
                                                             kGrainWindow.size(), 4096.0f * tri)
                                   : tri;
      v = tri + window_warp * (w - tri);
    } else {
      v = tri * trapezoid_slope;
      v = v < 1.0f ? v : 1.0f;
    }
    envelope_phase += envelope_increment;
    if (envelope_phase >= 2.0f) {
      // The sample loop stops at this mark, so it never reaches the stale entries behind it.
      envelope[n] = kEndMark;
      break;
    }
    envelope[n] = v;
  }
  const int size_l = rec.size();
  const RecordBuffer<Sample>& left = *rec.channel[0];
  // For a mono recording this is channel 0 again, so the linear path may read it although the
  // result is dropped.
  const RecordBuffer<Sample>& right = *rec.channel[rec.channels - 1];
  constexpr float kScale = 1.0f / 32768.0f;
  for (int n = 0; n < count; ++n) {
    if (envelope[n] == kEndMark) {
      active = false;
      return;
    }
    int i = start + static_cast<int>(phase >> 16);
    // One subtraction is enough as long as start and the grain's span are each below the buffer
    // size.
    if (i >= size_l) i -= size_l;
    const float t = static_cast<float>(phase & 0xFFFF) * (1.0f / 65536.0f);
    const float env = envelope[n] * kScale;
    float sl, sr;
    if (quality == 2) {
      sl = ReadHermite(left, i, t);
      sr = rec.channels == 2 ? ReadHermite(right, i, t) : sl;
    } else {
      const float a = left.Read(i);
      sl = a + (left.Read(i + 1) - a) * t;
      const float b = right.Read(i);
      sr = rec.channels == 2 ? b + (right.Read(i + 1) - b) * t : sl;
    }
    sl *= env;
    sr *= env;
    if (rec.channels == 1) {
      out[n].l += gain_left * sl;
      out[n].r += gain_right * sl;
    } else {
      // Whatever one side loses goes to the other: at pan 0.25 the gains are 1 and 0.5, so half of
      // the right channel moves left.
      out[n].l += gain_left * sl + (1.0f - gain_right) * sr;
      out[n].r += (1.0f - gain_left) * sl + gain_right * sr;
    }
    phase += increment;
  }
}

template <class Sample>
void GrainPlayer::Play(const Recording<Sample>& rec, const TextureParameters& p,
                       dsp::FloatFrame* out, int count) {
  const float overlap = p.grain_overlap;
  // The number of grains aimed at: overlap 0.5 with 64 slots gives 8. At a size hint of 1024 that
  // means one start per 128 samples, on average or at regular intervals.
  const float a = overlap * overlap * overlap * static_cast<float>(max_grains_);
  float probability;
  if (!p.regular_interval) {
    probability = a / size_hint_;
    // Set anew for each block, so the count can't climb to the interval and only chance starts
    // grains.
    since_last_ = -1000.0f;
  } else {
    // No random word falls below this, which leaves the interval alone to start grains.
    probability = -1.0f;
  }
  free_count_ = 0;
  for (int i = 0; i < max_grains_; ++i)
    if (!grains_[i].active) free_[free_count_++] = i;

  // With no overlap a is 0 and the interval is +infinity, which nothing
  // reaches: this relies on IEEE division (the build keeps -ffast-math off).
  const float interval = size_hint_ / a;
  const int w = rec.head();
  const int length = rec.size();
  for (int t = 0; t < count; ++t) {
    const uint32_t word = dsp::Random::NextWord();
    since_last_ += 1.0f;
    if (free_count_ > 0 &&
        (since_last_ >= interval ||
         (a > smoothed_count_ && static_cast<float>(word) * kWordScale < probability))) {
      // With 64 slots the threshold is 48, so the costlier Hermite read is given only while fewer
      // than 16 slots are taken.
      const int quality = free_count_ > quality_threshold_ ? 2 : 1;
      // Takes the head as standing after this block's samples, so sample t of the block lies at w
      // - count + t.
      ScheduleGrain(grains_[free_[free_count_ - 1]], p, t, length, w - count + t, quality);
      since_last_ = 0.0f;
      --free_count_;
    }
  }

  for (int n = 0; n < count; ++n) out[n] = {0.0f, 0.0f};
  for (int i = 0; i < max_grains_; ++i) grains_[i].OverlapAdd(rec, out, envelope_, count);

  // Grains that ended in this block still count, since the free list is rebuilt only by the next
  // call.
  const float active = static_cast<float>(max_grains_ - free_count_);
  // Rises fast and falls slowly, so the gain drops promptly when grains pile up.
  smoothed_count_ += (active - smoothed_count_) * (active > smoothed_count_ ? 0.9f : 0.2f);
  // Subtracting 1 makes the curve start from 1 at a count of 2 without a jump; a count of 5 gives
  // about 0.5.
  const float normaliser = smoothed_count_ > 2.0f ? FastInverseSqrt(smoothed_count_ - 1.0f) : 1.0f;
  const float e = dsp::Clamp(1.0f + 2.0f * p.grain_window_shape, 1.0f, 2.0f);
  // Shape 0.25 makes e 1.5, and overlap 0.5 applies half of that boost: 1.25 times the normaliser.
  const float target = (1.0f + (e - 1.0f) * overlap) * normaliser;
  for (int n = 0; n < count; ++n) {
    // Gliding by a hundredth per sample keeps the per-block target from stepping audibly at block
    // edges.
    output_gain_ += 0.01f * (target - output_gain_);
    out[n].l *= output_gain_;
    out[n].r *= output_gain_;
  }
}

// The template bodies live in this file, so another sample type needs its own line here to link.
template void GrainPlayer::Play(const Recording<int16_t>&, const TextureParameters&,
                                dsp::FloatFrame*, int);
template void GrainPlayer::Play(const Recording<uint8_t>&, const TextureParameters&,
                                dsp::FloatFrame*, int);

}  // namespace mesvik
