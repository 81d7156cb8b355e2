#pragma once
// One libcurl multi handle and the thread that drives it. The thread sleeps in curl_multi_poll
// and is woken by curl_multi_wakeup whenever a transfer is added or abandoned; each finished
// transfer is handed back through its completion, which resumes the waiter on its own executor.

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/system_executor.hpp>

#include "client/api/http_exchange.hpp"
#include "client/api/proxy_settings.hpp"

namespace hushmark::client {

struct CurlSettings {
  std::string user_agent;
  std::chrono::milliseconds request_timeout{20000};
  std::chrono::milliseconds connect_timeout{10000};
  ProxySettings proxies;
  std::optional<std::string> ca_file;  // SSL_CERT_FILE
  std::optional<std::string> ca_dir;   // SSL_CERT_DIR
};

class CurlTransfer;

class CurlDriver : public std::enable_shared_from_this<CurlDriver> {
 public:
  static std::expected<std::shared_ptr<CurlDriver>, std::string> create(CurlSettings settings);
  ~CurlDriver();
  CurlDriver(const CurlDriver&) = delete;
  CurlDriver& operator=(const CurlDriver&) = delete;

  // Starts the transfer; its completion is called exactly once (possibly before this returns
  // when the request cannot be set up).
  std::shared_ptr<CurlTransfer> start(HttpRequest request,
                                      std::unique_ptr<TransferCompletion> completion);
  // Completes the transfer as aborted at once (if it has not finished) and takes it off the
  // multi handle.
  void abandon(const std::shared_ptr<CurlTransfer>& transfer);

  // Transfers currently on the multi handle or queued for it.
  std::size_t active_transfers() const;
  // Blocks until exactly n transfers are active, or the limit has passed (then false).
  bool wait_for_active_transfers(std::size_t n, std::chrono::milliseconds limit) const;

  template <class Token>
  auto async_exchange(HttpRequest request, Token&& token);

 private:
  explicit CurlDriver(CurlSettings settings);
  void run();
  void wake();

  struct Shared;
  CurlSettings settings_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

namespace detail {

template <class Handler>
class HandlerCompletion final : public TransferCompletion {
 public:
  explicit HandlerCompletion(Handler handler)
      : handler_(std::move(handler)),
        work_(boost::asio::prefer(
            boost::asio::get_associated_executor(handler_, boost::asio::system_executor()),
            boost::asio::execution::outstanding_work.tracked)) {}

  void complete(HttpOutcome outcome) override {
    auto work = std::move(work_);
    boost::asio::post(work,
                      [handler = std::move(handler_), outcome = std::move(outcome)]() mutable {
                        std::move(handler)(std::move(outcome));
                      });
  }

 private:
  Handler handler_;
  std::decay_t<decltype(boost::asio::prefer(
      std::declval<boost::asio::associated_executor_t<Handler, boost::asio::system_executor>>(),
      boost::asio::execution::outstanding_work.tracked))>
      work_;
};

// The completions still waiting on one execution context. When that context shuts down (a run
// time that goes away while requests are open), their handlers are destroyed there, unrun, and
// an answer that comes later is dropped instead of being posted to a context that is gone.
class PendingCompletions : public boost::asio::execution_context::service {
 public:
  using key_type = PendingCompletions;
  static inline boost::asio::execution_context::id id;

  explicit PendingCompletions(boost::asio::execution_context& context) : service(context) {}

  struct Entry {
    std::mutex mutex;
    std::unique_ptr<TransferCompletion> inner;  // empty once delivered or dropped
  };

  std::shared_ptr<Entry> add(std::unique_ptr<TransferCompletion> inner) {
    auto entry = std::make_shared<Entry>();
    std::lock_guard lock(mutex_);
    if (!shut_down_) {
      entry->inner = std::move(inner);
      entries_.push_back(entry);
    }
    return entry;
  }

  void remove(const Entry* entry) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [entry](const auto& e) { return e.get() == entry; });
  }

 private:
  void shutdown() override {
    std::vector<std::shared_ptr<Entry>> all;
    {
      std::lock_guard lock(mutex_);
      shut_down_ = true;
      all.swap(entries_);
    }
    for (auto& entry : all) {
      std::unique_ptr<TransferCompletion> dropped;
      {
        // Waits for a delivery that is being posted right now.
        std::lock_guard lock(entry->mutex);
        dropped = std::move(entry->inner);
      }
    }
  }

  std::mutex mutex_;
  bool shut_down_ = false;
  std::vector<std::shared_ptr<Entry>> entries_;
};

class GuardedCompletion final : public TransferCompletion {
 public:
  GuardedCompletion(PendingCompletions& registry, std::shared_ptr<PendingCompletions::Entry> entry)
      : registry_(&registry), entry_(std::move(entry)) {}

  void complete(HttpOutcome outcome) override {
    std::lock_guard lock(entry_->mutex);
    if (!entry_->inner) return;  // the waiter's context has shut down
    // Posted under the entry's lock, so the context cannot finish shutting down meanwhile.
    entry_->inner->complete(std::move(outcome));
    entry_->inner.reset();
    registry_->remove(entry_.get());
  }

 private:
  PendingCompletions* registry_;
  std::shared_ptr<PendingCompletions::Entry> entry_;
};

}  // namespace detail

template <class Token>
auto CurlDriver::async_exchange(HttpRequest request, Token&& token) {
  return boost::asio::async_initiate<Token, void(HttpOutcome)>(
      [self = shared_from_this()](auto handler, HttpRequest req) {
        auto slot = boost::asio::get_associated_cancellation_slot(handler);
        using H = decltype(handler);
        auto executor =
            boost::asio::get_associated_executor(handler, boost::asio::system_executor());
        auto& registry = boost::asio::use_service<detail::PendingCompletions>(
            boost::asio::query(executor, boost::asio::execution::context));
        auto entry =
            registry.add(std::make_unique<detail::HandlerCompletion<H>>(std::move(handler)));
        auto transfer = self->start(std::move(req),
                                    std::make_unique<detail::GuardedCompletion>(registry, entry));
        // The slot handler only holds weak references: a late cancellation after the transfer
        // finished is a no-op.
        if (slot.is_connected() && transfer) {
          slot.assign(
              [driver = std::weak_ptr<CurlDriver>(self),
               weak = std::weak_ptr<CurlTransfer>(transfer)](boost::asio::cancellation_type) {
                auto d = driver.lock();
                auto t = weak.lock();
                if (d && t) d->abandon(t);
              });
        }
      },
      token, std::move(request));
}

}  // namespace hushmark::client
