#include "client/core/standing_waits.hpp"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace hushmark::client {

struct StandingWaits::State {
  struct Source {
    Start start;
    bool parked = false;
    std::uint64_t generation = 0;  // of the latest start; an older ending is stale
    // Kept in place as the list grows: a parked wait holds its slot.
    std::unique_ptr<asio::cancellation_signal> cancel =
        std::make_unique<asio::cancellation_signal>();
  };

  explicit State(asio::any_io_executor s) : strand(s), timer(s) {}

  void arm(std::size_t index, const std::shared_ptr<State>& self) {
    auto& source = sources[index];
    if (source.parked) return;
    source.parked = true;
    ++source.generation;
    source.start(Done(self, index, source.generation));
  }

  // Resumes the waiter, if one waits, where this runs: on the strand.
  void end_wait() {
    if (!waiter) return;
    asio::any_completion_handler<void()> handler(std::move(*waiter));
    waiter.reset();
    std::move(handler)();
  }

  asio::any_io_executor strand;
  asio::steady_timer timer;  // source 0
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::optional<Doorbell::Watch> bell;
  std::vector<Source> sources;
  bool ended = false;  // a source's wait ended since the last wait() ended
  // Constructed anew for each wait, never assigned (Boost 1.81's move assignment is broken).
  std::optional<asio::any_completion_handler<void()>> waiter;
  asio::cancellation_slot waiter_slot;
  bool registered = false;  // with its context's ParkedStandingWaits
};

namespace {

// The standing waits parked on one execution context. The waiting task's handler lives in the
// waits and the task's frame owns the waits, so nothing but the context's shutdown can break
// that circle: there the handler is destroyed, unrun, and the frame with it (and whatever it
// holds, such as a live connection's socket).
class ParkedStandingWaits : public asio::execution_context::service {
 public:
  using key_type = ParkedStandingWaits;
  static inline asio::execution_context::id id;

  explicit ParkedStandingWaits(asio::execution_context& context) : service(context) {}

  // False once the context has shut down.
  bool add(const std::shared_ptr<StandingWaits::State>& state) {
    std::lock_guard lock(mutex_);
    if (shut_down_) return false;
    std::erase_if(entries_, [](const auto& e) { return e.expired(); });
    entries_.push_back(state);
    return true;
  }

 private:
  void shutdown() override {
    std::vector<std::weak_ptr<StandingWaits::State>> all;
    {
      std::lock_guard lock(mutex_);
      shut_down_ = true;
      all.swap(entries_);
    }
    // The context's threads have stopped: nothing else touches the waits now.
    for (auto& weak : all) {
      auto state = weak.lock();
      if (!state || !state->waiter) continue;
      if (state->waiter_slot.is_connected()) state->waiter_slot.clear();
      std::optional<asio::any_completion_handler<void()>> dropped;
      dropped.emplace(std::move(*state->waiter));
      state->waiter.reset();
      dropped.reset();  // the frame goes here, while `state` still holds the waits' state
    }
  }

  std::mutex mutex_;
  bool shut_down_ = false;
  std::vector<std::weak_ptr<StandingWaits::State>> entries_;
};

}  // namespace

StandingWaits::Done::executor_type StandingWaits::Done::get_executor() const noexcept {
  return state_->strand;
}

StandingWaits::Done::cancellation_slot_type StandingWaits::Done::get_cancellation_slot()
    const noexcept {
  return state_->sources[index_].cancel->slot();
}

void StandingWaits::Done::operator()(boost::system::error_code) {
  auto& source = state_->sources[index_];
  if (source.generation != generation_) return;  // a timer wait that a new deadline replaced
  source.parked = false;
  state_->ended = true;
  state_->end_wait();
}

StandingWaits::StandingWaits(asio::any_io_executor strand)
    : state_(std::make_shared<State>(std::move(strand))) {
  state_->timer.expires_at(state_->deadline);
  add([weak = std::weak_ptr<State>(state_)](Done done) {
    if (auto state = weak.lock()) state->timer.async_wait(std::move(done));
  });
}

StandingWaits::~StandingWaits() {
  for (auto& source : state_->sources)
    if (source.parked) source.cancel->emit(asio::cancellation_type::all);
  if (state_->waiter_slot.is_connected()) state_->waiter_slot.clear();
  state_->waiter.reset();
}

void StandingWaits::add(Start start) {
  state_->sources.push_back(State::Source{std::move(start)});
}

void StandingWaits::add_bell(Doorbell::Watch watch) {
  state_->bell.emplace(std::move(watch));
  add([weak = std::weak_ptr<State>(state_)](Done done) {
    if (auto state = weak.lock()) state->bell->async_wait(std::move(done));
  });
}

void StandingWaits::set_deadline(std::chrono::steady_clock::time_point deadline) {
  auto& state = *state_;
  if (state.deadline == deadline) return;
  state.deadline = deadline;
  // Cancels the parked wait, whose ending is then stale; the next wait() starts a new one.
  state.timer.expires_at(deadline);
  auto& source = state.sources[0];
  source.parked = false;
  ++source.generation;
}

asio::awaitable<void> StandingWaits::wait() {
  auto state = state_;
  for (std::size_t i = 0; i < state->sources.size(); ++i) state->arm(i, state);
  if (!state->ended) {
    // Named first and capturing nothing: g++ 12 can free a temporary handed to a coroutine
    // inside co_await.
    auto parked = asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [](auto handler, std::shared_ptr<State> s) {
          if (!s->registered) {
            auto& context = asio::query(s->strand, asio::execution::context);
            // A context already shut down runs nothing: the handler is dropped unrun.
            if (!asio::use_service<ParkedStandingWaits>(context).add(s)) return;
            s->registered = true;
          }
          auto slot = asio::get_associated_cancellation_slot(handler);
          s->waiter.emplace(std::move(handler));
          // The waiter's own cancellation ends the wait, on the strand.
          s->waiter_slot = slot;
          if (slot.is_connected()) {
            slot.assign([weak = std::weak_ptr<State>(s)](asio::cancellation_type type) {
              if (type == asio::cancellation_type::none) return;
              if (auto locked = weak.lock())
                asio::dispatch(locked->strand, [locked] { locked->end_wait(); });
            });
          }
        },
        asio::use_awaitable, state);
    co_await std::move(parked);
    if (state->waiter_slot.is_connected()) state->waiter_slot.clear();
    state->waiter_slot = asio::cancellation_slot();
  }
  state->ended = false;
}

}  // namespace hushmark::client
