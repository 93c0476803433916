#pragma once

#include <cstdint>

#include "core/minimalStandard.h"

// Uniform random numbers for callers that make test data. Each call makes its
// own minimal-standard generator seeded from the wall clock (clockSeed) and
// draws from it, so calls within one clock tick repeat their result.

// A float from a to b: a + (b - a) u with u = float(x - 1) / 2^31 for one
// output x, in single precision. The rounding of x - 1 to float makes u = 1
// for the 63 largest outputs, so b itself can come back.
float randomReal(float a, float b);

// An integer from a to b, both included, each value equally likely (the
// rejection method over the generator's outputs). b below a is refused.
int32_t randomInt(int32_t a, int32_t b);

// The same draws from a given generator, so that tests can fix the seed.
float randomReal(float a, float b, minimalStandard& generator);
int32_t randomInt(int32_t a, int32_t b, minimalStandard& generator);
