#include "core/worker_pool.h"

#include <sys/resource.h>

#include <cerrno>
#include <chrono>

#include "dsp/denormals.h"

namespace talv {
namespace {

// How long the dispatching thread polls for the last jobs before it sleeps:
// waking from sleep takes some tens of microseconds, so a short wait is
// better polled; a long one would hold a core the interface needs.
constexpr std::chrono::microseconds kSpin{50};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A number of its own for every thread that asks, never reused (thread
// handles are).
uint64_t ThreadSerial() {
  static std::atomic<uint64_t> next{0};
  thread_local const uint64_t serial = ++next;
  return serial;
}

}  // namespace

bool WorkerPool::ReadScheduling(Scheduling* out) {
  if (pthread_getschedparam(pthread_self(), &out->policy, &out->param) != 0) return false;
#ifdef __linux__
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);  // the calling thread's
  if (errno != 0) return false;
  out->nice = nice;
#endif
  return true;
}

void WorkerPool::ApplyScheduling(const Scheduling& s) {
  // Best effort: without the right to a policy or priority (EPERM) the
  // thread quietly keeps its own.
  pthread_setschedparam(pthread_self(), s.policy, &s.param);
#ifdef __linux__
  setpriority(PRIO_PROCESS, 0, s.nice);
#endif
}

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
    // The last job wakes the dispatching thread if it went to sleep.
    if (done_count.fetch_add(1) + 1 == n) done_count.notify_one();
    claim = next_claim.load(std::memory_order_acquire);
  }
}

void WorkerPool::AwaitDone(int n) {
  const auto spin_until = std::chrono::steady_clock::now() + kSpin;
  int done;
  while ((done = done_count.load(std::memory_order_acquire)) < n) {
    if (std::chrono::steady_clock::now() < spin_until)
      CpuRelax();
    else
      done_count.wait(done, std::memory_order_acquire);
  }
}

void WorkerPool::Dispatch(JobFn fn, void* context, int n) {
  if (threads.empty()) {
    for (int i = 0; i < n; ++i) fn(context, i);
    return;
  }
  // Read once per dispatching thread, not per block.
  Scheduling mine;
  const uint64_t caller = ThreadSerial();
  const bool new_dispatcher = caller != dispatcher && ReadScheduling(&mine);
  if (new_dispatcher) dispatcher = caller;
  uint64_t gen;
  {
    std::lock_guard<std::mutex> lock(mutex);
    job = fn;
    job_context = context;
    job_count = n;
    gen = ++generation;
    done_count.store(0, std::memory_order_relaxed);
    next_claim.store((gen & 0xFFFFFFFFu) << 32, std::memory_order_release);
    if (new_dispatcher) {
      dispatcher_scheduling = mine;
      ++scheduling_serial;
    }
  }
  ++wakes;
  wake.notify_all();
  RunClaims(gen, fn, context, n);
  AwaitDone(n);
}

void WorkerPool::WorkerLoop() {
  dsp::FlushDenormals();
  uint64_t seen = 0;
  uint32_t scheduling_taken = 0;
  for (;;) {
    JobFn fn;
    void* context;
    int n;
    uint64_t gen;
    Scheduling scheduling;
    bool adopt = false;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [&] { return generation != seen; });
      if (stop) return;
      fn = job;
      context = job_context;
      n = job_count;
      gen = generation;
      if (scheduling_serial != scheduling_taken) {
        scheduling = dispatcher_scheduling;
        scheduling_taken = scheduling_serial;
        adopt = true;
      }
    }
    if (adopt) ApplyScheduling(scheduling);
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
