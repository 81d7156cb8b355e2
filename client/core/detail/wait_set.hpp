#pragma once
// The waiting half shared by the token, the wake signal, the latest-value cell and the channels:
// a set of suspended coroutines, each woken at most once, either by a notification or by the
// cancellation of its own wait. Nothing is handed over through a waiter: a woken coroutine
// re-checks the owner's state itself, so a wait that loses a race and is cancelled never takes
// anything with it. A waiter whose execution context shuts down while it is parked (a run time
// that goes away under its tasks) is destroyed there, unrun, and leaves its set.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/append.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

namespace hushmark::client::detail {

namespace asio = boost::asio;

class WaitSet;

// One parked waiter: its handler until it is woken or dropped, and where it is parked.
struct WaitNode {
  virtual ~WaitNode() = default;
  virtual void complete(boost::system::error_code ec) = 0;
};

// The waiters parked, in any set, by the handlers of one execution context. When that context
// shuts down their handlers are destroyed, unrun, so that what the waiting tasks hold is freed
// (a task's frame often holds the very set it waits in) and a later wake-up finds nothing to
// post to a context that is gone.
class ParkedWaiters : public asio::execution_context::service {
 public:
  using key_type = ParkedWaiters;
  static inline asio::execution_context::id id;

  explicit ParkedWaiters(asio::execution_context& context) : service(context) {}

  struct Entry {
    ParkedWaiters* registry = nullptr;
    std::weak_ptr<WaitSet> set;
    std::uint64_t key = 0;
    // Held while the waiter is woken, so that its context cannot finish shutting down
    // meanwhile.
    std::mutex mutex;
    std::unique_ptr<WaitNode> node;  // empty once woken or dropped

    // Called once the entry has left its set.
    void complete(boost::system::error_code ec) {
      std::lock_guard lock(mutex);
      if (!node) return;  // dropped with its context
      node->complete(ec);
      node.reset();
      registry->remove(this);
    }
  };

  // Takes `node` in. None when the context has already shut down: `node` is then left to the
  // caller, to be destroyed outside its locks.
  std::shared_ptr<Entry> add(std::unique_ptr<WaitNode>& node, std::weak_ptr<WaitSet> set,
                             std::uint64_t key_in_set) {
    auto entry = std::make_shared<Entry>();
    entry->registry = this;
    entry->set = std::move(set);
    entry->key = key_in_set;
    std::lock_guard lock(mutex_);
    if (shut_down_) return nullptr;
    entry->node = std::move(node);
    entries_.push_back(entry);
    return entry;
  }

  void remove(const Entry* entry) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [entry](const auto& e) { return e.get() == entry; });
  }

 private:
  void shutdown() override;

  std::mutex mutex_;
  bool shut_down_ = false;
  std::vector<std::shared_ptr<Entry>> entries_;
};

class WaitSet : public std::enable_shared_from_this<WaitSet> {
 public:
  WaitSet() = default;
  WaitSet(const WaitSet&) = delete;
  WaitSet& operator=(const WaitSet&) = delete;

  // Suspends until `ready()` holds or a notification comes. `ready` is evaluated under this
  // set's lock, before the coroutine is parked, so a notification that follows a state change
  // is never missed. A notification can also be a late one, given for a change made before
  // this wait began (its notifier looked for waiters, then took the lock after this wait had
  // parked): callers check their state again after every wake-up.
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

  // The same wait as an asio operation that completes with an error code and never throws:
  // operation_aborted when it was cancelled, success when woken (possibly late, as above).
  // For a combined wait whose losers must end cheaply; the caller re-checks its sources.
  template <class Ready, class Token>
  static auto async_wait_once(std::shared_ptr<WaitSet> self, Ready ready, Token&& token) {
    return async_wait(std::move(self), std::move(ready), std::make_shared<Ticket>(),
                      std::forward<Token>(token));
  }

  // Wakes every parked waiter.
  void notify_all() { notify(SIZE_MAX); }

  // Wakes at most one parked waiter (the oldest).
  void notify_one() { notify(1); }

  // Cheap check for notifiers on latency-sensitive threads: no lock, no allocation. A waiter
  // counts itself in before it checks `ready()`, and a notifier changes the owner's state
  // before it checks here, so at least one of them sees the other. The check is a
  // read-modify-write rather than a load: it reads the newest count, and when it comes before
  // the waiter's increment, that increment synchronises with it, so the waiter sees the state
  // the notifier changed, whatever order that change was made with. (A plain load would need a
  // fence in front, which ThreadSanitizer cannot follow.)
  bool has_waiters() { return waiting_.fetch_add(0, std::memory_order_seq_cst) != 0; }

 private:
  // Set by the cancellation of one wait; it outlives the wait, since a cancellation can still
  // arrive after the wake-up was posted.
  struct Ticket {
    std::atomic<bool> cancelled{false};
  };

  friend class ParkedWaiters;

  template <class Handler>
  struct HandlerNode final : WaitNode {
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
          auto& registry = asio::use_service<ParkedWaiters>(
              asio::query(asio::get_associated_executor(handler), asio::execution::context));
          std::unique_ptr<WaitNode> node = std::make_unique<HandlerNode<H>>(std::move(handler));
          auto entry = registry.add(node, set->weak_from_this(), key);
          if (!entry) {
            set->waiting_.fetch_sub(1, std::memory_order_seq_cst);
            lock.unlock();
            return;  // `node` goes, unrun, with a context that is gone
          }
          if (slot.is_connected()) {
            slot.template emplace<CancelHandler>(set->weak_from_this(), key, std::move(own_ticket));
          }
          set->nodes_.emplace(key, std::move(entry));
        },
        token, std::move(self), std::move(ready), std::move(ticket));
  }

  void notify(std::size_t count) {
    if (!has_waiters()) return;
    std::map<std::uint64_t, std::shared_ptr<ParkedWaiters::Entry>> woken;
    {
      std::lock_guard lock(mutex_);
      while (count-- > 0 && !nodes_.empty()) {
        woken.insert(nodes_.extract(nodes_.begin()));
      }
      waiting_.fetch_sub(woken.size(), std::memory_order_seq_cst);
    }
    for (auto& [key, entry] : woken) entry->complete({});
  }

  void abort(std::uint64_t key) {
    if (auto entry = take(key)) entry->complete(asio::error::operation_aborted);
  }

  // The entry of a parked waiter, out of this set; none when it has already left.
  std::shared_ptr<ParkedWaiters::Entry> take(std::uint64_t key) {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(key);
    if (it == nodes_.end()) return nullptr;
    auto entry = std::move(it->second);
    nodes_.erase(it);
    waiting_.fetch_sub(1, std::memory_order_seq_cst);
    return entry;
  }

  std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<ParkedWaiters::Entry>> nodes_;
  std::uint64_t next_key_ = 0;
  std::atomic<std::size_t> waiting_{0};
};

inline void ParkedWaiters::shutdown() {
  std::vector<std::shared_ptr<Entry>> all;
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    all.swap(entries_);
  }
  for (auto& entry : all) {
    // Out of its set first, so that no later wake-up is spent on it.
    std::shared_ptr<WaitSet> set = entry->set.lock();
    if (set) set->take(entry->key);
    std::unique_ptr<WaitNode> dropped;
    {
      // Waits for a wake-up that is being posted right now.
      std::lock_guard lock(entry->mutex);
      dropped = std::move(entry->node);
    }
    // Destroyed outside every lock: the task's frame may hold the last share of `set`, or
    // of other sets whose waiters are in `all`.
    dropped.reset();
  }
}

}  // namespace hushmark::client::detail
