// The jitter source: draws in [0, 1) from the top 53 bits, a per-thread sequence seeded on the
// thread's first draw.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "client/session/policy/jitter.hpp"

namespace hushmark::client {
namespace {

TEST(JitterUnitFromBits, UsesTheTop53Bits) {
  EXPECT_EQ(jitter_unit_from_bits(0), 0.0);
  EXPECT_EQ(jitter_unit_from_bits(~std::uint64_t{0}), 1.0 - 0x1.0p-53);
  EXPECT_EQ(jitter_unit_from_bits(std::uint64_t{1} << 63), 0.5);
  // The 11 low bits are dropped, the lowest kept one counts 2^-53.
  EXPECT_EQ(jitter_unit_from_bits(0x7FF), 0.0);
  EXPECT_EQ(jitter_unit_from_bits(0x800), 0x1.0p-53);
}

TEST(JitterGenerator, IsRepeatableFromItsSeedAndDiffersBetweenSeeds) {
  JitterGenerator a(42), b(42), c(43);
  std::vector<std::uint64_t> from_a, from_c;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t value = a.next();
    EXPECT_EQ(value, b.next());
    from_a.push_back(value);
    from_c.push_back(c.next());
  }
  EXPECT_NE(from_a, from_c);
  EXPECT_EQ(std::set<std::uint64_t>(from_a.begin(), from_a.end()).size(), from_a.size());
}

TEST(JitterSeed, SeparatesInputsThatDifferInOneLowBit) {
  std::set<std::uint64_t> seeds;
  for (std::uint64_t ticks = 1000; ticks < 1004; ++ticks)
    for (std::uint64_t thread = 7; thread < 11; ++thread) seeds.insert(jitter_seed(ticks, thread));
  EXPECT_EQ(seeds.size(), 16u);
}

// The mean and the share of each quarter of many draws, within 6.5 standard deviations of a
// fair source's (a chance failure about once in ten billion runs): a biased or stuck source
// fails them.
void expect_uniform(const std::vector<double>& draws) {
  double sum = 0;
  int quarters[4] = {0, 0, 0, 0};
  for (double u : draws) {
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    sum += u;
    ++quarters[static_cast<int>(u * 4)];
  }
  const double n = static_cast<double>(draws.size());
  EXPECT_NEAR(sum / n, 0.5, 6.5 * std::sqrt(1.0 / 12.0 / n));
  for (int q : quarters) EXPECT_NEAR(q / n, 0.25, 6.5 * std::sqrt(3.0 / 16.0 / n));
}

TEST(JitterUnit, DrawsUniformlyFromZeroToOne) {
  std::vector<double> draws;
  for (int i = 0; i < 20000; ++i) draws.push_back(jitter_unit());
  expect_uniform(draws);
}

TEST(JitterUnit, EachThreadHasItsOwnSequence) {
  // Threads started together may see the same clock reading: the thread's identity still
  // separates their seeds.
  constexpr int kThreads = 4;
  std::vector<std::vector<double>> draws(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&out = draws[t]] {
      for (int i = 0; i < 2000; ++i) out.push_back(jitter_unit());
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    expect_uniform(draws[t]);
    for (int other = 0; other < t; ++other) EXPECT_NE(draws[t], draws[other]);
  }
}

}  // namespace
}  // namespace hushmark::client
