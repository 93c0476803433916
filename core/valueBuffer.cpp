#include "core/valueBuffer.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void adviseHugePages(void* values, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // madvise wants a page-aligned start; only whole huge pages can be backed by
  // one anyway, so the advice covers the 2 MiB-aligned interior. The buffer's
  // ends may share pages with other heap blocks: the advice changes how pages
  // are supplied, never what they hold.
  constexpr uintptr_t hugePageBytes = uintptr_t(2) << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(values);
  const uintptr_t first = (start + hugePageBytes - 1) & ~(hugePageBytes - 1);
  const uintptr_t end = (start + bytes) & ~(hugePageBytes - 1);
  if (first >= end) return;
  // Advice only: a kernel without transparent huge pages refuses, and the
  // buffer is fine with ordinary pages.
  (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)values;
  (void)bytes;
#endif
}
