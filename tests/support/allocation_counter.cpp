// The global operator new of every test executable that uses
// AllocationCounter: counts while armed, otherwise plain malloc.
#include <atomic>
#include <cstdlib>
#include <new>

#include "support/signal.h"

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
std::atomic<long> g_bytes{0};
}  // namespace

void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) {
    g_allocations.fetch_add(1);
    g_bytes.fetch_add(static_cast<long>(size));
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace talv::testing {

void AllocationCounter::Start() {
  g_allocations = 0;
  g_bytes = 0;
  g_counting = true;
}

long AllocationCounter::Stop() {
  g_counting = false;
  return g_allocations.load();
}

long AllocationCounter::Bytes() const { return g_bytes.load(); }

}  // namespace talv::testing
