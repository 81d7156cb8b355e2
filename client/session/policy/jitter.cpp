/*
 * Draws jitter from a thread-local generator: a state stepped by a constant, then scrambled by
 * mix. The seed goes through the same mix, so clock readings that lie close together still start
 * sequences far apart.
 */
#include "client/session/policy/jitter.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace hushmark::client {

namespace {

// The step is odd, so the state passes through all 2^64 values before one repeats.
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

struct ThreadJitter {
  JitterGenerator generator{0};
  // A separate flag is needed because 0 is also a possible seed.
  bool seeded = false;
};

thread_local ThreadJitter thread_jitter;

}  // namespace

std::uint64_t JitterGenerator::next() {
  state_ += kGolden;
  return mix(state_);
}

std::uint64_t jitter_seed(std::uint64_t clock_ticks, std::uint64_t thread_hash) {
  return mix(mix(clock_ticks) ^ (thread_hash + kGolden));
}

double jitter_unit() {
  auto& jitter = thread_jitter;
  if (!jitter.seeded) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    jitter.generator = JitterGenerator(
        jitter_seed(static_cast<std::uint64_t>(ticks), static_cast<std::uint64_t>(thread)));
    jitter.seeded = true;
  }
  return jitter.generator.next_unit();
}

}  // namespace hushmark::client
