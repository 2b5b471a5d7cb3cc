#pragma once
#include <cstring>

// Four floats in one register (SSE on x86-64, NEON on the handhelds) through
// the compiler's vector extension: each lane does exactly the arithmetic of
// the plain loop it replaces, so the results are the same to the bit.
namespace mesvik {

using Float4 = float __attribute__((vector_size(16)));
using Int4 = int __attribute__((vector_size(16)));

inline Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

// The lanes picked in the order given.
template <int kA, int kB, int kC, int kD>
inline Float4 Shuffle4(Float4 v) {
#if defined(__clang__)
  return __builtin_shufflevector(v, v, kA, kB, kC, kD);
#else
  return __builtin_shuffle(v, Int4{kA, kB, kC, kD});
#endif
}
// p[0..3] in reverse order, and stored so.
inline Float4 Reverse4(Float4 v) { return Shuffle4<3, 2, 1, 0>(v); }
// Lane 0 kept, lanes 1..3 in reverse order.
inline Float4 ReverseUpper3(Float4 v) { return Shuffle4<0, 3, 2, 1>(v); }
inline Float4 LoadReversed4(const float* p) { return Reverse4(Load4(p)); }
inline void StoreReversed4(float* p, Float4 v) { Store4(p, Reverse4(v)); }

}  // namespace mesvik
