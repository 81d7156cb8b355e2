#pragma once
// Runs requests one at a time without ever making a thread wait for another.
//
// A thread that finds the queue running hands its requests to the thread that runs it and
// returns at once; that thread carries them out, in the order they were handed in, before it
// stops. Whoever submits while nobody runs carries out its own requests before submit returns.
// A request that throws ends the run there (the rest of its batch is dropped); the exception
// reaches the thread that ran it, and the next submit starts a run again.
//
// Why not a plain mutex: the requests call into OBS, which takes its own locks, and OBS calls
// the submitters while holding those same locks (the video tick and the loading of a scene
// collection hold the list of sources locked). A thread waiting here while holding an OBS lock
// that the running thread needs would never wake.

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace hushmark::obs {

template <class Request>
class HandOffQueue {
 public:
  using Run = std::function<void(const Request&)>;

  explicit HandOffQueue(Run run) : run_(std::move(run)) {}

  // Queues the requests (a request equal to one still waiting is already covered by it) and
  // carries out everything queued unless another thread is doing so.
  void submit(std::vector<Request> requests) {
    {
      std::lock_guard lock(mutex_);
      for (Request& request : requests)
        if (std::ranges::find(pending_, request) == pending_.end())
          pending_.push_back(std::move(request));
    }
    drain();
  }

  // Whether some thread is carrying out requests now.
  bool running() const noexcept { return running_.load(std::memory_order_acquire); }

 private:
  struct StopRunning {
    std::atomic<bool>& running;
    ~StopRunning() { running.store(false, std::memory_order_release); }
  };

  void drain() {
    for (;;) {
      bool expected = false;
      // A strong exchange never fails spuriously: failing means that a thread runs, and that
      // thread looks at the queue again after it stops (below).
      if (!running_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return;
      {
        StopRunning stop{running_};
        for (;;) {
          std::vector<Request> batch;
          {
            std::lock_guard lock(mutex_);
            batch.swap(pending_);
          }
          if (batch.empty()) break;
          for (const Request& request : batch) run_(request);
        }
      }
      // Requests queued between the last look and the stop found the queue running and left
      // them here: carry them out too.
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return;
    }
  }

  Run run_;
  std::mutex mutex_;
  std::vector<Request> pending_;
  std::atomic<bool> running_{false};
};

}  // namespace hushmark::obs
