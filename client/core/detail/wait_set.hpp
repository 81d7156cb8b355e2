#pragma once
// The waiting half shared by the token, the wake signal, the latest-value cell and the channels:
// a set of suspended coroutines, each woken at most once, either by a notification or by the
// cancellation of its own wait. Nothing is handed over through a waiter: a woken coroutine
// re-checks the owner's state itself, so a wait that loses a race and is cancelled never takes
// anything with it.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/append.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

namespace hushmark::client::detail {

namespace asio = boost::asio;

class WaitSet : public std::enable_shared_from_this<WaitSet> {
 public:
  WaitSet() = default;
  WaitSet(const WaitSet&) = delete;
  WaitSet& operator=(const WaitSet&) = delete;

  // Suspends until `ready()` holds. `ready` is evaluated under this set's lock, before the
  // coroutine is parked, so a notification that follows a state change is never missed.
  // Throws operation_aborted (the asio convention) when the wait itself is cancelled, also
  // when the wake-up came first: the caller then takes nothing, so a wait that loses a race
  // leaves the owner's state for the next wait.
  // Pass `ready` as a named object: g++ 12 destroys a lambda temporary with captures twice
  // when it is handed to a coroutine inside a co_await expression.
  template <class Ready>
  static asio::awaitable<void> wait(std::shared_ptr<WaitSet> self, Ready ready) {
    auto ticket = std::make_shared<Ticket>();
    boost::system::error_code ec;
    co_await async_wait(std::move(self), std::move(ready), ticket,
                        asio::redirect_error(asio::use_awaitable, ec));
    if (ec) throw boost::system::system_error(ec);
    if (ticket->cancelled.load(std::memory_order_seq_cst)) {
      throw boost::system::system_error(asio::error::operation_aborted);
    }
  }

  // Wakes every parked waiter.
  void notify_all() { notify(SIZE_MAX); }

  // Wakes at most one parked waiter (the oldest).
  void notify_one() { notify(1); }

  // Cheap check for notifiers on latency-sensitive threads.
  bool has_waiters() const {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return waiting_.load(std::memory_order_seq_cst) != 0;
  }

 private:
  // Set by the cancellation of one wait; it outlives the wait, since a cancellation can still
  // arrive after the wake-up was posted.
  struct Ticket {
    std::atomic<bool> cancelled{false};
  };

  struct Node {
    virtual ~Node() = default;
    virtual void complete(boost::system::error_code ec) = 0;
  };

  template <class Handler>
  struct HandlerNode final : Node {
    using WorkExecutor = decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                                               asio::execution::outstanding_work.tracked));

    explicit HandlerNode(Handler&& h)
        : handler(std::move(h)),
          work(asio::prefer(asio::get_associated_executor(handler),
                            asio::execution::outstanding_work.tracked)) {}

    void complete(boost::system::error_code ec) override {
      asio::post(work, asio::append(std::move(handler), ec));
    }

    Handler handler;
    WorkExecutor work;
  };

  class CancelHandler {
   public:
    CancelHandler(std::weak_ptr<WaitSet> set, std::uint64_t key, std::shared_ptr<Ticket> ticket)
        : set_(std::move(set)), key_(key), ticket_(std::move(ticket)) {}

    void operator()(asio::cancellation_type_t type) {
      if (type == asio::cancellation_type::none) return;
      ticket_->cancelled.store(true, std::memory_order_seq_cst);
      if (auto set = set_.lock()) set->abort(key_);
    }

   private:
    std::weak_ptr<WaitSet> set_;
    std::uint64_t key_;
    std::shared_ptr<Ticket> ticket_;
  };

  template <class Ready, class Token>
  static auto async_wait(std::shared_ptr<WaitSet> self, Ready ready, std::shared_ptr<Ticket> ticket,
                         Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code)>(
        [](auto handler, std::shared_ptr<WaitSet> set, Ready is_ready,
           std::shared_ptr<Ticket> own_ticket) {
          using H = decltype(handler);
          auto slot = asio::get_associated_cancellation_slot(handler);
          std::unique_lock lock(set->mutex_);
          set->waiting_.fetch_add(1, std::memory_order_seq_cst);
          if (is_ready()) {
            set->waiting_.fetch_sub(1, std::memory_order_seq_cst);
            lock.unlock();
            HandlerNode<H>(std::move(handler)).complete({});
            return;
          }
          const std::uint64_t key = set->next_key_++;
          if (slot.is_connected()) {
            slot.template emplace<CancelHandler>(set->weak_from_this(), key, std::move(own_ticket));
          }
          set->nodes_.emplace(key, std::make_unique<HandlerNode<H>>(std::move(handler)));
        },
        token, std::move(self), std::move(ready), std::move(ticket));
  }

  void notify(std::size_t count) {
    if (!has_waiters()) return;
    std::map<std::uint64_t, std::unique_ptr<Node>> woken;
    {
      std::lock_guard lock(mutex_);
      while (count-- > 0 && !nodes_.empty()) {
        woken.insert(nodes_.extract(nodes_.begin()));
      }
      waiting_.fetch_sub(woken.size(), std::memory_order_seq_cst);
    }
    for (auto& [key, node] : woken) node->complete({});
  }

  void abort(std::uint64_t key) {
    std::unique_ptr<Node> node;
    {
      std::lock_guard lock(mutex_);
      auto it = nodes_.find(key);
      if (it == nodes_.end()) return;
      node = std::move(it->second);
      nodes_.erase(it);
      waiting_.fetch_sub(1, std::memory_order_seq_cst);
    }
    node->complete(asio::error::operation_aborted);
  }

  std::mutex mutex_;
  std::map<std::uint64_t, std::unique_ptr<Node>> nodes_;
  std::uint64_t next_key_ = 0;
  std::atomic<std::size_t> waiting_{0};
};

}  // namespace hushmark::client::detail
