#include "client/core/doorbell.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include <boost/asio/buffer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#ifdef _WIN32
#include <windows.h>

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/windows/object_handle.hpp>
#else
#include <sys/eventfd.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#endif

namespace hushmark::client {

#ifdef _WIN32

struct Doorbell::Impl {
  HANDLE event = nullptr;  // auto-reset: a successful wait takes the ring
};

std::expected<std::shared_ptr<Doorbell>, std::string> Doorbell::create() {
  auto impl = std::make_unique<Impl>();
  impl->event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (impl->event == nullptr)
    return std::unexpected(std::system_category().message(static_cast<int>(::GetLastError())));
  return std::shared_ptr<Doorbell>(new Doorbell(std::move(impl)));
}

Doorbell::~Doorbell() {
  ::CloseHandle(impl_->event);
}

void Doorbell::ring() noexcept {
  ::SetEvent(impl_->event);
}

bool Doorbell::take() noexcept {
  return ::WaitForSingleObject(impl_->event, 0) == WAIT_OBJECT_0;
}

std::expected<Doorbell::Watch, std::string> Doorbell::watch(asio::any_io_executor executor) const {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), impl_->event, ::GetCurrentProcess(), &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
    return std::unexpected(std::system_category().message(static_cast<int>(::GetLastError())));
  try {
    return Watch(asio::windows::object_handle(executor, copy));
  } catch (const boost::system::system_error& error) {
    ::CloseHandle(copy);
    return std::unexpected(std::string(error.what()));
  }
}

asio::awaitable<void> Doorbell::wait() {
  // A handle of its own for this wait only: the bell may outlive the run time that waits on it.
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), impl_->event, ::GetCurrentProcess(), &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category());
  asio::windows::object_handle watched(co_await asio::this_coro::executor, copy);
  // The handle's waits ignore per-operation cancellation: a race's loser would never end. Its
  // cancellation is turned into the handle's own cancel.
  auto state = co_await asio::this_coro::cancellation_state;
  if (state.slot().is_connected())
    state.slot().assign([&watched](asio::cancellation_type) { watched.cancel(); });
  struct Clear {
    asio::cancellation_slot slot;
    ~Clear() {
      if (slot.is_connected()) slot.clear();
    }
  } clear{state.slot()};
  co_await watched.async_wait(asio::use_awaitable);
}

#else

struct Doorbell::Impl {
  int fd = -1;
};

std::expected<std::shared_ptr<Doorbell>, std::string> Doorbell::create() {
  auto impl = std::make_unique<Impl>();
  impl->fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl->fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  return std::shared_ptr<Doorbell>(new Doorbell(std::move(impl)));
}

Doorbell::~Doorbell() {
  ::close(impl_->fd);
}

void Doorbell::ring() noexcept {
  const std::uint64_t one = 1;
  // A full counter (2^64 - 2 unread rings) still reads as rung; nothing else can fail here.
  [[maybe_unused]] auto written = ::write(impl_->fd, &one, sizeof one);
}

bool Doorbell::take() noexcept {
  std::uint64_t count = 0;
  return ::read(impl_->fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

std::expected<Doorbell::Watch, std::string> Doorbell::watch(asio::any_io_executor executor) const {
  const int copy = ::dup(impl_->fd);
  if (copy < 0) return std::unexpected(std::string(std::strerror(errno)));
  try {
    return Watch(asio::posix::stream_descriptor(executor, copy));
  } catch (const boost::system::system_error& error) {
    ::close(copy);  // not taken by a descriptor that could not be registered
    return std::unexpected(std::string(error.what()));
  }
}

asio::awaitable<void> Doorbell::wait() {
  // The reactor watches a descriptor of its own for the same counter, made for this wait only:
  // the bell may outlive the run time that waits on it, and ring() keeps the original.
  const int copy = ::dup(impl_->fd);
  if (copy < 0) throw std::system_error(errno, std::generic_category());
  asio::posix::stream_descriptor watched(co_await asio::this_coro::executor, copy);
  // A read, not a readiness wait: the reactor tries a read before it parks one, under the same
  // lock as its event handling, so a ring between our check and the parking is never missed.
  std::uint64_t count = 0;
  co_await watched.async_read_some(asio::buffer(&count, sizeof count), asio::use_awaitable);
}

#endif

Doorbell::Doorbell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

}  // namespace hushmark::client
