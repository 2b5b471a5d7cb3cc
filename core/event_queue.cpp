/*
 * Two fixed rings whose counters only grow: their difference is the fill level, and a counter
 * modulo kSize is the slot. When a ring is full, the new entry is dropped.
 */
#include "core/event_queue.h"

namespace talv {

void EventQueue::Push(const EngineEvent& e) {
  while (busy.exchange(1, std::memory_order_acquire) != 0) {
  }
  // A relaxed load is enough, as only the holder of the flag writes this counter.
  const uint64_t w = write_count.load(std::memory_order_relaxed);
  if (w - read_count.load(std::memory_order_acquire) <= kSize - 1) {
    entries[w % kSize] = e;
    write_count.store(w + 1, std::memory_order_release);
  }
  busy.store(0, std::memory_order_release);
}

bool EventQueue::PopUpTo(uint64_t limit, EngineEvent* e) {
  const uint64_t r = read_count.load(std::memory_order_relaxed);
  // The limit must not exceed Written(), or unwritten slots would be read.
  if (r >= limit) return false;
  *e = entries[r % kSize];
  read_count.store(r + 1, std::memory_order_release);
  return true;
}

void MidiOutQueue::Push(MidiOutMessage m) {
  const uint64_t w = write_count.load(std::memory_order_relaxed);
  if (w - read_count.load(std::memory_order_acquire) >= kSize) return;
  entries[w % kSize].store(m, std::memory_order_relaxed);
  // The release store comes after the entry, so the consumer sees it complete.
  write_count.store(w + 1, std::memory_order_release);
}

bool MidiOutQueue::Pop(MidiOutMessage* m) {
  const uint64_t r = read_count.load(std::memory_order_relaxed);
  if (r == write_count.load(std::memory_order_acquire)) return false;
  *m = entries[r % kSize].load(std::memory_order_relaxed);
  read_count.store(r + 1, std::memory_order_release);
  return true;
}

}  // namespace talv
