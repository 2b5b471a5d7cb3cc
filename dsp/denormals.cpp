/*
 * Sets denormal-to-zero bits in the CPU's floating-point control register; on other architectures
 * it does nothing.
 */
#include "dsp/denormals.h"

#include <cstdint>

namespace dsp {

void FlushDenormals() {
#if defined(__x86_64__) || defined(__i386__)
  constexpr unsigned kFlushToZero = 1u << 15;
  constexpr unsigned kDenormalsAreZero = 1u << 6;
  // Starting from the current value keeps the rounding mode and exception masks.
  __builtin_ia32_ldmxcsr(__builtin_ia32_stmxcsr() | kFlushToZero | kDenormalsAreZero);
#elif defined(__aarch64__)
  uint64_t fpcr;
  asm volatile("mrs %0, fpcr" : "=r"(fpcr));
  fpcr |= (1ull << 24);  // FZ
  asm volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

}  // namespace dsp
