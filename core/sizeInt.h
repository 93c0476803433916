#pragma once

#include <cstdint>

// The one build-time switch of the system: the width of the integer that holds
// array sizes, element indices, image and stack shapes and stack indices.
// QORVLARGE builds with 64 bits, QORV with 32.
#ifndef QORV_SIZE_BITS
#define QORV_SIZE_BITS 64
#endif

#if QORV_SIZE_BITS == 32
using sizeInt = int32_t;
using capacityInt = int32_t;
#elif QORV_SIZE_BITS == 64
using sizeInt = int64_t;
using capacityInt = uint64_t;
#else
#error "QORV_SIZE_BITS must be 32 or 64"
#endif

// Everything the two programs do differently follows from the size width.
constexpr bool isSmallBuild = sizeof(sizeInt) == 4;
constexpr const char* programName = isSmallBuild ? "QORV" : "QORVLARGE";
