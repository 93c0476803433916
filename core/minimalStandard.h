#pragma once

#include <cstdint>

// The minimal-standard linear congruential generator of Park and Miller:
// x <- 16807 x mod (2^31 - 1), state and outputs in 1 .. 2147483646. Every user
// makes one for a single call and seeds it from the wall clock; the seed is a
// parameter so that tests can fix it.
class minimalStandard {
public:
  static constexpr uint32_t modulus = 2147483647u;
  static constexpr uint32_t multiplier = 16807u;
  // Number of distinct outputs: 1 .. modulus - 1.
  static constexpr uint32_t outputCount = modulus - 1;

  // The state is seed mod (2^31 - 1); a state of 0 would stay 0 forever and
  // becomes 1.
  explicit minimalStandard(uint32_t seed) : state(seed % modulus) {
    if (state == 0) state = 1;
  }

  // One step; the new state is the output.
  uint32_t next() {
    state = static_cast<uint32_t>((static_cast<uint64_t>(state) * multiplier) % modulus);
    return state;
  }

private:
  uint32_t state;
};

// The low 32 bits of the real-time clock as nanoseconds since the epoch.
uint32_t clockSeed();
