#pragma once
#include <pthread.h>
#include <sched.h>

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
  // Dispatches that woke the workers; read by the dispatching thread.
  uint64_t WakeCount() const { return wakes; }
  void WorkerLoop();
  void Shutdown();

  std::vector<std::thread> threads;

 private:
  // How the system schedules a thread: policy, real-time priority and, on
  // Linux, where threads have their own, nice value.
  struct Scheduling {
    int policy = 0;
    sched_param param{};
    int nice = 0;
  };

  // Claims and runs indexes of dispatch `gen` until none is left.
  void RunClaims(uint64_t gen, JobFn fn, void* context, int n);
  // Until all n jobs of the dispatch are done.
  void AwaitDone(int n);
  // The calling thread's scheduling.
  static bool ReadScheduling(Scheduling* out);
  static void ApplyScheduling(const Scheduling& s);

  std::mutex mutex;
  std::condition_variable wake;
  JobFn job = nullptr;
  void* job_context = nullptr;
  int job_count = 0;
  // High 32 bits: dispatch generation; low 32 bits: next index to claim.
  std::atomic<uint64_t> next_claim{0};
  std::atomic<int> done_count{0};
  uint64_t generation = 0;
  uint64_t wakes = 0;
  bool stop = false;
  // The workers take the scheduling of the thread that dispatches (the
  // audio thread); a new dispatching thread publishes its own under `mutex`
  // with a new serial.
  Scheduling dispatcher_scheduling;
  uint32_t scheduling_serial = 0;
  // The thread that published it (0 none); touched by dispatching threads
  // only.
  uint64_t dispatcher = 0;
};

}  // namespace talv
