#pragma once
#include <concepts>
#include <cstddef>

namespace dsp {

// A control that moves in equal steps across one block from where the last
// block left it toward its new target.
template <class T>
class Ramp {
 public:
  // Standing still at zero.
  constexpr Ramp() = default;
  constexpr Ramp(T from, T step) : value_(from), step_(step) {}
  // From `stored` to `target` in n steps. Stores the target, so the next
  // block starts there.
  Ramp(T& stored, T target, size_t n)
    requires std::floating_point<T>
      : value_(stored), step_((target - stored) / static_cast<T>(n)) {
    stored = target;
  }

  // Steps on and gives the value at the next sample.
  T Next() { return value_ += step_; }
  // Where the ramp stands: its start before the first Next.
  T value() const { return value_; }

 private:
  T value_ = 0;
  T step_ = 0;
};

}  // namespace dsp
