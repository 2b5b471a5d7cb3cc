#pragma once
#include <utility>

namespace kalvo {

// Smooths the played note: a jump of more than 0.4 semitone (or a strum) is
// taken at once, smaller drifts are median-filtered and glide. A ring keeps
// the slow-tracked notes, so a voice being left can keep the note it had
// before the newest change.
class NoteTracker {
 public:
  struct Speeds {
    float reset_fast, reset_slow;    // smoothing pair after a jump
    float settle_fast, settle_slow;  // where the pair drifts to
  };

  void Init(const Speeds& speeds, float note) {
    speeds_ = speeds;
    for (float& h : history_) h = note;
    fast_ = slow_ = note;
    c_fast_ = speeds.reset_fast;
    c_slow_ = speeds.reset_slow;
    for (float& r : ring_) r = 0.0f;
    ring_write_ = 0;
  }

  void Track(float note, bool strum) {
    const float jump = note - fast_;
    if (strum || jump > 0.4f || jump < -0.4f || !(jump == jump)) {
      fast_ = slow_ = note;
      for (float& h : history_) h = note;
      c_fast_ = speeds_.reset_fast;
      c_slow_ = speeds_.reset_slow;
      return;
    }
    for (int i = 0; i < 3; ++i) history_[i] = history_[i + 1];
    history_[3] = note;
    fast_ += c_fast_ * (Median() - fast_);
    slow_ += c_slow_ * (fast_ - slow_);
    c_fast_ += 0.01f * (speeds_.settle_fast - c_fast_);
    c_slow_ += 0.01f * (speeds_.settle_slow - c_slow_);
    ring_[ring_write_] = slow_;
    ring_write_ = (ring_write_ - 1) & (kRingSize - 1);
  }

  float fast() const { return fast_; }
  // The slow-tracked note of seven writes before the latest.
  float Earlier() const { return ring_[(ring_write_ + kRingSize / 2) & (kRingSize - 1)]; }

 private:
  static constexpr int kRingSize = 16;

  // The mean of the middle two of the four entries.
  float Median() const {
    float a = history_[0], b = history_[1], c = history_[2], d = history_[3];
    if (a > b) std::swap(a, b);
    if (c > d) std::swap(c, d);
    const float low = a > c ? a : c;   // larger of the two minimums
    const float high = b < d ? b : d;  // smaller of the two maximums
    return 0.5f * (low + high);
  }

  Speeds speeds_{};
  float history_[4] = {};
  float fast_ = 0.0f;
  float slow_ = 0.0f;
  float c_fast_ = 0.0f;
  float c_slow_ = 0.0f;
  float ring_[kRingSize] = {};
  int ring_write_ = 0;
};

}  // namespace kalvo
