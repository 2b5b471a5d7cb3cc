#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace talv {

// Renders the voices of one block in parallel. The caller takes jobs too;
// a worker only ever claims indexes of the dispatch it woke for.
class WorkerPool {
 public:
  using JobFn = void (*)(void* context, int index);

  ~WorkerPool() { Shutdown(); }
  void Start(int workers);
  int WorkerCount() const { return static_cast<int>(threads.size()); }

  template <class F>
  void ParallelFor(F& body, int n) {
    Dispatch([](void* c, int i) { (*static_cast<F*>(c))(i); }, &body, n);
  }
  void Dispatch(JobFn fn, void* context, int n);
  void WorkerLoop();
  void Shutdown();

  std::vector<std::thread> threads;

 private:
  // Claims and runs indexes of dispatch `gen` until none is left.
  void RunClaims(uint64_t gen, JobFn fn, void* context, int n);

  std::mutex mutex;
  std::condition_variable wake;
  JobFn job = nullptr;
  void* job_context = nullptr;
  int job_count = 0;
  // High 32 bits: dispatch generation; low 32 bits: next index to claim.
  std::atomic<uint64_t> next_claim{0};
  std::atomic<int> done_count{0};
  uint64_t generation = 0;
  bool stop = false;
};

}  // namespace talv
