#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/worker_pool.h"

namespace talv {
namespace {

TEST(WorkerPool, WithoutWorkersRunsJobsInOrderOnTheCaller) {
  WorkerPool pool;
  std::vector<int> order;
  auto job = [&](int i) { order.push_back(i); };
  pool.ParallelFor(job, 8);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// Each dispatch's callable lives on the stack of its iteration; a late worker
// that ran an index of a finished dispatch would touch a dead frame (caught
// under AddressSanitizer) or count into the wrong dispatch.
TEST(WorkerPool, LateWorkersNeverRunAnotherDispatch) {
  WorkerPool pool;
  pool.Start(3);
  for (int d = 0; d < 5000; ++d) {
    int runs[8] = {};
    std::atomic<int> total{0};
    const int n = 1 + d % 8;
    auto job = [&runs, &total, d](int i) {
      ++runs[i];
      total.fetch_add(d, std::memory_order_relaxed);
    };
    pool.ParallelFor(job, n);
    ASSERT_EQ(total.load(), d * n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(runs[i], 1);
  }
  pool.Shutdown();
  EXPECT_EQ(pool.WorkerCount(), 0);
}

double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// While a worker finishes a long job the dispatching thread sleeps instead of
// polling: on the handheld the interface needs that core.
TEST(WorkerPool, CallerSleepsWhileWaitingForALongJob) {
  WorkerPool pool;
  pool.Start(3);
  const std::thread::id caller = std::this_thread::get_id();
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::atomic<bool> worker_ran{false};
    auto job = [&](int) {
      if (std::this_thread::get_id() == caller) {
        // Long enough for the workers to wake and claim the rest.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
      }
      worker_ran = true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (std::chrono::steady_clock::now() < until) {
      }
    };
    const double before = ThreadCpuMs();
    pool.ParallelFor(job, 4);
    const double spent = ThreadCpuMs() - before;
    if (!worker_ran) continue;
    EXPECT_LT(spent, 20.0) << "the caller used its core while it waited";
    return;
  }
  GTEST_SKIP() << "no worker ever took a job";
}

// Workers run with the scheduling policy and nice value of the thread that
// dispatches to them, and follow them when another thread takes over. The
// cases need no privilege: SCHED_BATCH and SCHED_OTHER, nice values rising.
TEST(WorkerPool, WorkersTakeTheDispatchingThreadsScheduling) {
  struct Scheduling {
    int policy;
    int nice;
  };
  auto mine = [] {
    Scheduling s;
    sched_param param;
    pthread_getschedparam(pthread_self(), &s.policy, &param);
    s.nice = getpriority(PRIO_PROCESS, 0);
    return s;
  };
  WorkerPool pool;
  pool.Start(3);
  // Niceness relative to the one the test starts with: only a privileged
  // user may lower it, and the suite may run under nice.
  const int base = getpriority(PRIO_PROCESS, 0);
  for (const Scheduling want : {Scheduling{SCHED_BATCH, std::min(base + 3, 19)},
                                Scheduling{SCHED_OTHER, std::min(base + 6, 19)}}) {
    // What the jobs that ran on workers saw, from dispatches until one did.
    std::vector<Scheduling> seen;
    std::thread dispatcher([&] {
      const sched_param param{};
      ASSERT_EQ(pthread_setschedparam(pthread_self(), want.policy, &param), 0);
      ASSERT_EQ(setpriority(PRIO_PROCESS, 0, want.nice), 0);
      const std::thread::id self = std::this_thread::get_id();
      std::mutex seen_mutex;
      for (int d = 0; d < 200 && seen.empty(); ++d) {
        auto job = [&](int) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          if (std::this_thread::get_id() == self) return;
          std::lock_guard<std::mutex> lock(seen_mutex);
          seen.push_back(mine());
        };
        pool.ParallelFor(job, 8);
      }
    });
    dispatcher.join();
    ASSERT_FALSE(seen.empty());
    for (const Scheduling& s : seen) {
      EXPECT_EQ(s.policy, want.policy);
      EXPECT_EQ(s.nice, want.nice);
    }
  }
}

}  // namespace
}  // namespace talv
