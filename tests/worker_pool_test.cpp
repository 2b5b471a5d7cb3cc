#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace talv
