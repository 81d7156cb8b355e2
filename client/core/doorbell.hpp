#pragma once
// A doorbell that a real-time thread rings without allocating, locking or waking anything
// through the run time's queues: ringing is one write to a kernel object (an eventfd on Linux,
// an event on Windows) that the run time's reactor watches. One waiter at a time; rings that
// come while nobody waits are kept as one.
//
// The audio thread rings after it has put a chunk into the session's channel, and the session
// waits here instead of parking on the channel, whose wake-up would make the audio thread post
// (and allocate) a completion on the run time.

#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

namespace hushmark::client {

namespace asio = boost::asio;

class Doorbell {
 public:
  static std::expected<std::shared_ptr<Doorbell>, std::string> create();
  ~Doorbell();
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  // Any thread, real-time safe.
  void ring() noexcept;

  // Ends once a ring came since the last wait ended (at once when one is kept), and takes it.
  // May be cancelled (the losing side of a race); a ring it did not take stays kept.
  asio::awaitable<void> wait();

  // Takes a kept ring without waiting; true when there was one.
  bool take() noexcept;

 private:
  struct Impl;
  explicit Doorbell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace hushmark::client
