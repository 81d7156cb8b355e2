#pragma once
// The module's own asynchronous run time: an I/O context driven by a few named worker threads
// (network tasks, timers) and a separate pool for work that blocks (credential store, files).

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

namespace hushmark::client {

namespace asio = boost::asio;

class Runtime {
 public:
  // The worker threads are named "hushmark-net". Fails with the system's description when a
  // thread cannot be started.
  static std::expected<std::shared_ptr<Runtime>, std::string> create(unsigned io_threads = 2,
                                                                     unsigned blocking_threads = 2);

  // Stops, waiting at most 2 s for the threads (never when called from one of them).
  ~Runtime();

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Executor of the I/O context: coroutines, sockets, timers.
  asio::any_io_executor executor();
  // Executor of the pool for blocking work.
  asio::any_io_executor blocking_executor();
  // Neither executor keeps the run time alive (see shutdown): a thread may hand work to one only
  // while a handle is held, by itself or by someone it knows outlives the call, since the last
  // handle going ends the contexts, and a post still under way would touch freed memory.

  // Stops both, abandoning queued work, and joins the threads within `max_wait`. True when
  // every thread ended in time; threads that did not are left to finish on their own (they
  // keep what they use alive). After a success later calls return true at once; after a
  // timeout they wait again. Tasks that were still pending are released with the last handle,
  // so tasks hold executors, never the Runtime itself.
  bool shutdown(std::chrono::milliseconds max_wait);

  // True on one of this run time's threads (I/O or blocking).
  bool running_in_this_thread() const;

  struct State;

 private:
  explicit Runtime(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace hushmark::client
