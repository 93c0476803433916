#include "core/allocatorTuning.h"

// Any C library header defines __GLIBC__ when the library is glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void tuneAllocator() {
#if defined(__GLIBC__)
  // glibc serves blocks above M_MMAP_THRESHOLD (128 KiB by default) with mmap
  // and returns them at free; the dynamic threshold adapts only up to a point,
  // and the heap top is trimmed back to the kernel whenever more than
  // M_TRIM_THRESHOLD lies free. Raising both to their ceiling keeps the buffers
  // of one transform call reusable by the next one. 32 MiB is glibc's maximum
  // mmap threshold on 64-bit systems (a 1024 x 1024 complex image is 16 MiB).
  constexpr int mmapThreshold = 32 * 1024 * 1024;
  constexpr int trimThreshold = 256 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, mmapThreshold);
  mallopt(M_TRIM_THRESHOLD, trimThreshold);
#endif
}
