#pragma once
// The random part of the back-off: spreads the retries of many clients that failed together.
// Statistical quality only; nothing here is fit for secrets.

#include <cstdint>

namespace hushmark::client {

// A value drawn uniformly from [0, 1). Each thread has its own generator, seeded on the
// thread's first draw from the monotonic clock and the thread's identity; every session task
// that runs on a thread shares its sequence, and no lock is taken.
double jitter_unit();

// The top 53 bits of `bits` scaled into [0, 1): 2^53 equally spaced values, each exact in a
// double.
constexpr double jitter_unit_from_bits(std::uint64_t bits) {
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

// The 64-bit generator behind jitter_unit (SplitMix64): small, fast, any seed is good.
class JitterGenerator {
 public:
  explicit JitterGenerator(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  double next_unit() { return jitter_unit_from_bits(next()); }

 private:
  std::uint64_t state_;
};

// A well-mixed seed from two inputs that may differ in a few low bits only.
std::uint64_t jitter_seed(std::uint64_t clock_ticks, std::uint64_t thread_hash);

}  // namespace hushmark::client
