#include "evaluation/randomNumbers.h"

#include "core/baseException.h"

namespace {

// The generator's outputs 1 .. 2147483646 less 1: 0 .. outputRange.
constexpr uint64_t outputRange = minimalStandard::outputCount - 1;

// An integer from 0 to range. The range of a 32-bit pair is below 2^32, so
// every value here fits 64 bits with room to spare and nothing wraps.
uint64_t drawUpTo(uint64_t range, minimalStandard& generator) {
  if (range < outputRange) {
    // The largest multiple of range + 1 below the output count is divided
    // into equal buckets; outputs above it are drawn again.
    const uint64_t buckets = range + 1;
    const uint64_t scaling = outputRange / buckets;
    const uint64_t past = buckets * scaling;
    uint64_t x = 0;
    do {
      x = generator.next() - 1u;
    } while (x >= past);
    return x / scaling;
  }
  if (range == outputRange) return generator.next() - 1u;
  // Wider than one output: a high part drawn by the same rule, then one more
  // output as the low part, until the sum lies in the range.
  const uint64_t base = uint64_t{minimalStandard::outputCount};
  uint64_t v = 0;
  do {
    const uint64_t high = base * drawUpTo(range / base, generator);
    v = high + (generator.next() - 1u);
  } while (v > range);
  return v;
}

}  // namespace

float randomReal(float a, float b, minimalStandard& generator) {
  const uint32_t x = generator.next();
  // The count of outputs, 2147483646, rounds to 2^31 as a float.
  const float u = static_cast<float>(x - 1u) / static_cast<float>(minimalStandard::outputCount);
  return a + (b - a) * u;
}

int32_t randomInt(int32_t a, int32_t b, minimalStandard& generator) {
  if (b < a) throw baseException("Error: Upper bound of random integer is below its lower bound!");
  const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
  return static_cast<int32_t>(static_cast<int64_t>(a) + static_cast<int64_t>(drawUpTo(range, generator)));
}

float randomReal(float a, float b) {
  minimalStandard generator(clockSeed());
  return randomReal(a, b, generator);
}

int32_t randomInt(int32_t a, int32_t b) {
  minimalStandard generator(clockSeed());
  return randomInt(a, b, generator);
}
