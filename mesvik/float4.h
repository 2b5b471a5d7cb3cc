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

// p[0..3] in reverse order, and stored so.
inline Float4 Reverse4(Float4 v) {
#if defined(__clang__)
  return __builtin_shufflevector(v, v, 3, 2, 1, 0);
#else
  return __builtin_shuffle(v, Int4{3, 2, 1, 0});
#endif
}
// Lane 0 kept, lanes 1..3 in reverse order.
inline Float4 ReverseUpper3(Float4 v) {
#if defined(__clang__)
  return __builtin_shufflevector(v, v, 0, 3, 2, 1);
#else
  return __builtin_shuffle(v, Int4{0, 3, 2, 1});
#endif
}
inline Float4 LoadReversed4(const float* p) { return Reverse4(Load4(p)); }
inline void StoreReversed4(float* p, Float4 v) { Store4(p, Reverse4(v)); }

}  // namespace mesvik
