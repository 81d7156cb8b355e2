#include "client/core/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#if defined(__MINGW32__)
// Windows 10 has it and mingw-w64's import library lists it, but its headers (version 10) do
// not declare it yet.
extern "C" WINBASEAPI HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);
#endif
#else
#include <pthread.h>
#endif

#include "client/core/log.hpp"

namespace hushmark::client {

namespace {

constexpr std::string_view kTarget = "client::runtime";

void name_this_thread() {
#if defined(_WIN32)
  SetThreadDescription(GetCurrentThread(), L"hushmark-net");
#elif defined(__APPLE__)
  pthread_setname_np("hushmark-net");
#else
  pthread_setname_np(pthread_self(), "hushmark-net");
#endif
}

}  // namespace

struct Runtime::State {
  State(unsigned blocking_threads) : pool(std::max(1u, blocking_threads)) {}

  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
  asio::thread_pool pool;
  std::vector<std::thread> threads;

  std::mutex mutex;
  std::condition_variable joined_cv;
  bool stop_requested = false;
  bool joined = false;
  std::optional<bool> outcome;
  std::thread joiner;

  void run_worker() {
    name_this_thread();
    for (;;) {
      try {
        io.run();
        return;
      } catch (const std::exception& e) {
        // A task that throws out of its handler must not take the worker thread with it.
        log_error(kTarget, "task failed: {}", e.what());
      } catch (...) {
        log_error(kTarget, "task failed: {}", "unknown exception");
      }
    }
  }
};

std::expected<std::shared_ptr<Runtime>, std::string> Runtime::create(unsigned io_threads,
                                                                     unsigned blocking_threads) {
  std::shared_ptr<State> state;
  try {
    state = std::make_shared<State>(blocking_threads);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  try {
    for (unsigned i = 0; i < std::max(1u, io_threads); ++i) {
      // The thread shares the state, so that a thread abandoned by a late shutdown still
      // finds its context alive.
      state->threads.emplace_back([state] { state->run_worker(); });
    }
  } catch (const std::exception& e) {
    std::string text = e.what();
    state->work.reset();
    state->io.stop();
    for (auto& t : state->threads) t.join();
    state->threads.clear();
    state->pool.stop();
    state->pool.join();
    return std::unexpected(std::move(text));
  }
  return std::shared_ptr<Runtime>(new Runtime(std::move(state)));
}

Runtime::Runtime(std::shared_ptr<State> state) : state_(std::move(state)) {}

Runtime::~Runtime() {
  if (running_in_this_thread()) {
    shutdown(std::chrono::milliseconds(0));
  } else {
    shutdown(std::chrono::milliseconds(2000));
  }
  std::lock_guard lock(state_->mutex);
  if (state_->joiner.joinable()) {
    // Joined threads: the joiner has ended or is about to. Otherwise it keeps the state alive.
    if (state_->joined) {
      state_->joiner.join();
    } else {
      state_->joiner.detach();
    }
  }
}

asio::any_io_executor Runtime::executor() {
  return state_->io.get_executor();
}

asio::any_io_executor Runtime::blocking_executor() {
  return state_->pool.get_executor();
}

bool Runtime::running_in_this_thread() const {
  if (state_->io.get_executor().running_in_this_thread()) return true;
  if (state_->pool.get_executor().running_in_this_thread()) return true;
  const auto self = std::this_thread::get_id();
  return std::any_of(state_->threads.begin(), state_->threads.end(),
                     [self](const std::thread& t) { return t.get_id() == self; });
}

bool Runtime::shutdown(std::chrono::milliseconds max_wait) {
  auto state = state_;
  const bool own_thread = running_in_this_thread();
  std::unique_lock lock(state->mutex);
  if (state->outcome) return *state->outcome;
  if (!state->stop_requested) {
    state->stop_requested = true;
    state->work.reset();
    state->io.stop();
    state->pool.stop();
    // std::thread has no timed join: one helper joins them all and reports back.
    try {
      state->joiner = std::thread([state] {
        for (auto& t : state->threads) t.join();
        state->pool.join();
        std::lock_guard inner(state->mutex);
        state->joined = true;
        state->joined_cv.notify_all();
      });
    } catch (const std::system_error& e) {
      log_error(kTarget, "shutdown could not wait for the threads: {}", e.what());
      for (auto& t : state->threads) t.detach();
      state->outcome = false;
      return false;
    }
  }
  if (own_thread) {
    // A thread cannot wait for itself to end.
    return false;
  }
  const bool in_time = state->joined_cv.wait_for(lock, max_wait, [&] { return state->joined; });
  if (in_time) state->outcome = true;
  return in_time;
}

}  // namespace hushmark::client
