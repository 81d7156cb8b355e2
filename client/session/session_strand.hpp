#pragma once
// The strand a session's task runs on, for the operations it starts beside itself.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

namespace hushmark::client {

namespace asio = boost::asio;

// The calling coroutine's strand. A task started elsewhere (only a test does that) gets a new
// strand over its executor, on which a started operation and its cancellation still meet.
inline asio::awaitable<asio::strand<asio::any_io_executor>> current_strand() {
  auto executor = co_await asio::this_coro::executor;
  if (const auto* strand = executor.target<asio::strand<asio::any_io_executor>>())
    co_return *strand;
  co_return asio::make_strand(executor);
}

}  // namespace hushmark::client
