#pragma once
// A combined wait over several sources: the first source to end wins, the others are
// cancelled and waited for. The sources are started, and so checked, beginning at a chosen
// (by default a random) one, so that when several are ready at once none is starved.
//
// Build each source from a function taking its inputs as parameters (or a lambda without
// captures): a capturing lambda that is called on the spot dies before its coroutine runs.

#include <cstddef>
#include <exception>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>

namespace hushmark::client {

namespace asio = boost::asio;

namespace detail {

template <class T>
asio::awaitable<std::optional<T>> race_entry(asio::awaitable<T> source) {
  co_return std::optional<T>(co_await std::move(source));
}

inline asio::awaitable<std::optional<std::monostate>> race_entry_void(
    asio::awaitable<void> source) {
  co_await std::move(source);
  co_return std::optional<std::monostate>(std::monostate{});
}

inline std::size_t random_index(std::size_t n) {
  thread_local std::minstd_rand engine{std::random_device{}()};
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine);
}

template <class Entry, class Source>
asio::awaitable<std::pair<std::size_t, typename Entry::value_type>> race_impl(
    std::vector<Source> sources, std::size_t first, asio::awaitable<Entry> (*entry)(Source)) {
  const std::size_t n = sources.size();
  if (n == 0) throw std::invalid_argument("a race needs at least one source");
  first %= n;
  auto executor = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(executor, entry(std::move(sources[0])), asio::deferred));
  std::vector<Op> ops;
  ops.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    ops.push_back(
        asio::co_spawn(executor, entry(std::move(sources[(first + i) % n])), asio::deferred));
  }
  auto [order, errors, values] =
      co_await asio::experimental::make_parallel_group(std::move(ops))
          .async_wait(asio::experimental::wait_for_one_success(), asio::deferred);
  for (std::size_t k : order) {
    if (!errors[k] && values[k]) {
      co_return std::pair{(first + k) % n, std::move(*values[k])};
    }
  }
  for (std::size_t k : order) {
    if (errors[k]) std::rethrow_exception(errors[k]);
  }
  throw std::logic_error("a race ended without a winner");
}

}  // namespace detail

// The index of the winning source (in `sources`) and its result.
template <class T>
asio::awaitable<std::pair<std::size_t, T>> race_from(std::vector<asio::awaitable<T>> sources,
                                                     std::size_t first) {
  co_return co_await detail::race_impl(std::move(sources), first, &detail::race_entry<T>);
}

template <class T>
asio::awaitable<std::pair<std::size_t, T>> race(std::vector<asio::awaitable<T>> sources) {
  const std::size_t first = sources.empty() ? 0 : detail::random_index(sources.size());
  co_return co_await race_from(std::move(sources), first);
}

// For sources without a result: the index of the winner.
inline asio::awaitable<std::size_t> race_from(std::vector<asio::awaitable<void>> sources,
                                              std::size_t first) {
  auto won = co_await detail::race_impl(std::move(sources), first, &detail::race_entry_void);
  co_return won.first;
}

inline asio::awaitable<std::size_t> race(std::vector<asio::awaitable<void>> sources) {
  const std::size_t first = sources.empty() ? 0 : detail::random_index(sources.size());
  co_return co_await race_from(std::move(sources), first);
}

}  // namespace hushmark::client
