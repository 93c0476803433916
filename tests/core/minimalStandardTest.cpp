#include <gtest/gtest.h>

#include "core/minimalStandard.h"

// Seeds that reduce to 0 modulo 2^31 - 1 start from state 1, whose first
// output is the multiplier itself.
TEST(minimalStandardTest, seedsThatReduceToZeroStartFromOne) {
  for (uint32_t seed : {0u, 2147483647u, 4294967294u}) {
    minimalStandard generator(seed);
    EXPECT_EQ(generator.next(), 16807u) << seed;
  }
}

TEST(minimalStandardTest, followsTheRecurrence) {
  minimalStandard generator(1);
  uint64_t x = 1;
  for (int k = 0; k < 1000; ++k) {
    x = x * 16807 % 2147483647;
    ASSERT_EQ(generator.next(), x);
  }
}

// The 10000th output from state 1 is the generator's published check value.
TEST(minimalStandardTest, tenThousandthOutputIsTheCheckValue) {
  minimalStandard generator(1);
  uint32_t x = 0;
  for (int k = 0; k < 10000; ++k) x = generator.next();
  EXPECT_EQ(x, 1043618065u);
}

// The largest state stays in range: 16807 * (2^31 - 2) needs 64 bits.
TEST(minimalStandardTest, largestStateDoesNotOverflow) {
  minimalStandard generator(2147483646u);
  EXPECT_EQ(generator.next(), static_cast<uint32_t>(uint64_t{2147483646} * 16807 % 2147483647));
}
