#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Buffers of at least this many bytes are offered huge pages.
constexpr size_t hugePageMinBytes = size_t(16) << 20;

// Asks the kernel to back the whole 2 MiB pages inside [values, values + bytes)
// with huge pages. On some virtual machines the first touch of every fresh
// 4 KiB page is very slow, and a large stack is mostly first touches; one
// fault per 2 MiB cuts that cost many times. Only the advice changes: contents,
// ownership and release of the buffer stay as they were. Does nothing outside
// Linux or where the kernel refuses.
void adviseHugePages(void* values, size_t bytes);

// Storage for n values, left unfilled, released by the ordinary delete[] of
// std::unique_ptr<T[]>. Every container buffer comes from here, so large ones
// get the huge-page advice.
template <typename T>
std::unique_ptr<T[]> allocateValues(int64_t n) {
  std::unique_ptr<T[]> values(new T[static_cast<size_t>(n)]);
  const size_t bytes = static_cast<size_t>(n) * sizeof(T);
  if (bytes >= hugePageMinBytes) adviseHugePages(values.get(), bytes);
  return values;
}
