#pragma once
// Waits with a time limit: when the limit passes first, the awaited work is cancelled and
// abandoned.

#include <chrono>
#include <optional>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "client/core/sleep.hpp"

namespace hushmark::client {

namespace asio = boost::asio;

// The work's result, or nullopt when `limit` passed first.
template <class T>
asio::awaitable<std::optional<T>> with_timeout(asio::awaitable<T> work,
                                               std::chrono::steady_clock::duration limit) {
  using namespace asio::experimental::awaitable_operators;
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto result = co_await (std::move(work) || sleep_until(deadline));
  if (result.index() == 0) co_return std::move(std::get<0>(result));
  co_return std::nullopt;
}

// True when the work ended within `limit`.
inline asio::awaitable<bool> with_timeout(asio::awaitable<void> work,
                                          std::chrono::steady_clock::duration limit) {
  using namespace asio::experimental::awaitable_operators;
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto result = co_await (std::move(work) || sleep_until(deadline));
  co_return result.index() == 0;
}

}  // namespace hushmark::client
