/*
 * Wall-clock seed: nanoseconds since the epoch in 64 bits, cut to the low 32.
 */
#include "core/minimalStandard.h"

#include <ctime>

uint32_t clockSeed() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t nanoseconds = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
  return static_cast<uint32_t>(nanoseconds);
}
