#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "core/minimalStandard.h"
#include "evaluation/randomNumbers.h"
#include "tests/support/thrownMessage.h"

namespace {

constexpr uint64_t modulus = 2147483647;
// 16807 * 1407677000 = 1 mod 2^31 - 1.
constexpr uint64_t inverseMultiplier = 1407677000;
static_assert(16807 * inverseMultiplier % modulus == 1, "inverse of the multiplier");

// A generator whose first output is x (1 .. 2147483646).
minimalStandard firstOutput(uint32_t x) {
  return minimalStandard(static_cast<uint32_t>(uint64_t{x} * inverseMultiplier % modulus));
}

// The output that follows x.
uint32_t after(uint32_t x) { return static_cast<uint32_t>(uint64_t{x} * 16807 % modulus); }

TEST(randomReal, scalesTheFirstOutputByTwoToTheMinus31) {
  for (uint32_t seed : {0u, 2147483647u, 4294967294u}) {
    minimalStandard generator(seed);
    EXPECT_EQ(randomReal(0, 1, generator), std::ldexp(16806.0f, -31)) << seed;
  }
  minimalStandard generator(5);
  EXPECT_EQ(randomReal(-3, 5, generator), -3 + 8 * std::ldexp(static_cast<float>(16807 * 5 - 1), -31));
}

// x - 1 is rounded to float before the scaling: from 2^31 - 63 on it is 2^31.
TEST(randomReal, reachesTheUpperEndForTheLargestOutputs) {
  const struct {
    uint32_t x;
    bool one;
  } cases[] = {{2147483646u, true}, {2147483585u, true}, {2147483584u, false}};
  for (const auto& c : cases) {
    minimalStandard generator = firstOutput(c.x);
    const float u = randomReal(0, 1, generator);
    EXPECT_EQ(u == 1.0f, c.one) << c.x;
    EXPECT_LE(u, 1.0f);
  }
}

TEST(randomReal, anEmptyRangeGivesItsEnd) {
  for (float a : {0.0f, -2.5f, 1e30f}) {
    minimalStandard generator(12345);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(randomReal(a, a, generator), a);
  }
}

// r = 0: every output but the largest gives a; the largest is drawn again.
TEST(randomInt, anEmptyRangeRejectsOnlyTheLargestOutput) {
  for (uint32_t x : {1u, 2147483645u}) {
    minimalStandard generator = firstOutput(x);
    EXPECT_EQ(randomInt(7, 7, generator), 7);
    EXPECT_EQ(generator.next(), after(x)) << x;  // one output used
  }
  minimalStandard generator = firstOutput(2147483646u);
  EXPECT_EQ(randomInt(-4, -4, generator), -4);
  EXPECT_EQ(generator.next(), after(after(2147483646u)));  // two outputs used
}

// k = 2^30 - 2 outputs a bucket: 1 .. k give 0, k + 1 .. 2k give 1, and the
// two largest outputs are drawn again.
TEST(randomInt, zeroToOneSplitsTheOutputsIntoTwoBuckets) {
  constexpr uint32_t k = (1u << 30) - 2;
  const struct {
    uint32_t x;
    int32_t expected;
  } kept[] = {{1, 0}, {k, 0}, {k + 1, 1}, {2 * k, 1}};
  for (const auto& c : kept) {
    minimalStandard generator = firstOutput(c.x);
    EXPECT_EQ(randomInt(0, 1, generator), c.expected) << c.x;
    EXPECT_EQ(generator.next(), after(c.x)) << c.x;
  }
  for (uint32_t x : {2 * k + 1, 2 * k + 2}) {
    minimalStandard generator = firstOutput(x);
    const int32_t expected = after(x) - 1 < k ? 0 : 1;
    EXPECT_EQ(randomInt(0, 1, generator), expected) << x;
    EXPECT_EQ(generator.next(), after(after(x))) << x;
  }
}

// The draws are those of the standard uniform integer distribution over the
// minimal-standard engine, in all three regimes: ranges narrower than the
// generator's, equal to it (r = 2147483645) and wider, up to all 32-bit
// integers.
TEST(randomInt, drawsAsTheStandardDistribution) {
  const int32_t lowest = std::numeric_limits<int32_t>::min();
  const int32_t highest = std::numeric_limits<int32_t>::max();
  const struct {
    int32_t a, b;
  } ranges[] = {{0, 1},           {-5, 5},      {0, 999999937}, {0, 2147483644},   {0, 2147483645},
                {-1, 2147483645}, {0, highest}, {lowest, 0},    {lowest, highest}, {-1000, highest}};
  for (const auto& r : ranges) {
    for (uint32_t seed : {0u, 1u, 2026u, 3000000000u}) {
      minimalStandard ours(seed);
      std::minstd_rand0 engine(seed);
      std::uniform_int_distribution<int32_t> standard(r.a, r.b);
      for (int draw = 0; draw < 200; ++draw) {
        const int32_t expected = standard(engine);
        ASSERT_EQ(randomInt(r.a, r.b, ours), expected) << r.a << " " << r.b << " seed " << seed << " draw " << draw;
      }
    }
  }
}

TEST(randomInt, anInvertedRangeIsRefused) {
  minimalStandard generator(1);
  EXPECT_EQ(thrownMessage([&]() { randomInt(2, 1, generator); }),
            "Error: Upper bound of random integer is below its lower bound!\n");
  EXPECT_EQ(thrownMessage([]() { randomInt(0, std::numeric_limits<int32_t>::min()); }),
            "Error: Upper bound of random integer is below its lower bound!\n");
}

// The clock-seeded forms stay within their ranges.
TEST(randomNumbers, clockSeededDrawsStayInRange) {
  for (int k = 0; k < 1000; ++k) {
    const float real = randomReal(-2, 3);
    EXPECT_GE(real, -2.0f);
    EXPECT_LE(real, 3.0f);
    const int32_t integer = randomInt(-5, 5);
    EXPECT_GE(integer, -5);
    EXPECT_LE(integer, 5);
    EXPECT_EQ(randomInt(9, 9), 9);
  }
}

}  // namespace
