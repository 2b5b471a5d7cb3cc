#include "core/worker_pool.h"

#include <sched.h>

#include "dsp/denormals.h"

namespace talv {

void WorkerPool::Start(int workers) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = false;
  }
  for (int i = 0; i < workers; ++i) threads.emplace_back([this] { WorkerLoop(); });
}

void WorkerPool::RunClaims(uint64_t gen, JobFn fn, void* context, int n) {
  const uint64_t tag = (gen & 0xFFFFFFFFu) << 32;
  uint64_t claim = next_claim.load(std::memory_order_acquire);
  for (;;) {
    // A claim word of another dispatch means ours is over.
    if ((claim & ~0xFFFFFFFFull) != tag) return;
    const int index = static_cast<int>(claim & 0xFFFFFFFFu);
    if (index >= n) return;
    if (!next_claim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
      continue;
    fn(context, index);
    done_count.fetch_add(1, std::memory_order_acq_rel);
    claim = next_claim.load(std::memory_order_acquire);
  }
}

void WorkerPool::Dispatch(JobFn fn, void* context, int n) {
  if (threads.empty()) {
    for (int i = 0; i < n; ++i) fn(context, i);
    return;
  }
  uint64_t gen;
  {
    std::lock_guard<std::mutex> lock(mutex);
    job = fn;
    job_context = context;
    job_count = n;
    gen = ++generation;
    done_count.store(0, std::memory_order_relaxed);
    next_claim.store((gen & 0xFFFFFFFFu) << 32, std::memory_order_release);
  }
  wake.notify_all();
  RunClaims(gen, fn, context, n);
  while (done_count.load(std::memory_order_acquire) < n) sched_yield();
}

void WorkerPool::WorkerLoop() {
  dsp::FlushDenormals();
  uint64_t seen = 0;
  for (;;) {
    JobFn fn;
    void* context;
    int n;
    uint64_t gen;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [&] { return generation != seen; });
      if (stop) return;
      fn = job;
      context = job_context;
      n = job_count;
      gen = generation;
    }
    RunClaims(gen, fn, context, n);
    seen = gen;
  }
}

void WorkerPool::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    ++generation;
  }
  wake.notify_all();
  for (auto& t : threads) t.join();
  threads.clear();
}

}  // namespace talv
