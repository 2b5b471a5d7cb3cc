#pragma once
#include <atomic>

namespace talv {

// Single-word fields that the interface writes in place and the audio thread
// reads without a lock: relaxed atomic access costs nothing on the target and
// keeps the accesses well defined.
template <class T>
inline T Load(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T, class V>
inline void Store(T& field, V value) {
  std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}

}  // namespace talv
