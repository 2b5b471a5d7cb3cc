#pragma once
#include <cstddef>
#include <cstdint>

namespace vornel {

// Size of the one work block that every engine of the voice overlays.
inline constexpr size_t kScratchSize = 16384;
inline constexpr size_t kScratchAlignment = 16;

// Bump allocator over the work block. The voice rewinds it before each
// engine's Init, so all engines share the same memory and rebuild what they
// keep there when their model is entered again.
struct ScratchAllocator {
  ScratchAllocator(void* block, size_t block_size)
      : next(static_cast<uint8_t*>(block)), start(next), free(block_size), size(block_size) {}

  // n bytes, or null when they do not fit (nothing changes then).
  void* Allocate(size_t n) {
    if (n > free) return nullptr;
    void* p = next;
    next += n;
    free -= n;
    return p;
  }
  template <class T>
  T* Allocate(size_t count) {
    return static_cast<T*>(Allocate(count * sizeof(T)));
  }
  void Rewind() {
    next = start;
    free = size;
  }

  uint8_t* next;
  uint8_t* start;
  size_t free;
  size_t size;
};

}  // namespace vornel
