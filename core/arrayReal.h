#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/baseException.h"
#include "core/sizeInt.h"
#include "core/valueBuffer.h"

// Every array starts with room for this many elements.
constexpr int32_t arrayMinCapacity = 100;

// Checked capacity for n elements: max(n, 100). A negative size is refused
// rather than turned into a huge unsigned capacity.
inline capacityInt arrayCapacityFor(sizeInt n) {
  if (n < 0) throw baseException("Error: Negative array size!");
  return static_cast<capacityInt>(std::max<sizeInt>(n, arrayMinCapacity));
}

// True when [i, i + n) lies inside [0, size); computed wide so that it cannot
// overflow in the 32-bit build.
inline bool arrayRangeFits(sizeInt i, sizeInt n, sizeInt size) {
  return i >= 0 && n >= 0 && static_cast<int64_t>(i) + static_cast<int64_t>(n) <= static_cast<int64_t>(size);
}

// Growable array of real values that owns its storage. The fields are public:
// images, stacks and matrices address the values through `data` directly.
template <typename T>
class arrayReal {
public:
  int32_t minCapacity = arrayMinCapacity;
  capacityInt capacity = arrayMinCapacity;
  sizeInt size = 0;
  std::unique_ptr<T[]> data;

  arrayReal() : data(allocateValues<T>(arrayMinCapacity)) {}

  explicit arrayReal(sizeInt n) : capacity(arrayCapacityFor(n)), size(n), data(allocateValues<T>(capacity)) {
    std::fill_n(data.get(), n, T(0));
  }

  arrayReal(const T* values, sizeInt n) : capacity(arrayCapacityFor(n)), size(n), data(allocateValues<T>(capacity)) {
    std::copy_n(values, n, data.get());
  }

  arrayReal(const arrayReal& a) : capacity(a.capacity), size(a.size), data(allocateValues<T>(a.capacity)) {
    std::copy_n(a.data.get(), a.size, data.get());
  }

  // The source is left a valid empty array (size 0, a buffer of 100), so it
  // can be assigned or appended to again. Its new buffer is made before
  // anything is taken, so a failed allocation leaves both as they were.
  arrayReal(arrayReal&& a) : data(allocateValues<T>(arrayMinCapacity)) {
    data.swap(a.data);
    capacity = a.capacity;
    size = a.size;
    a.capacity = arrayMinCapacity;
    a.size = 0;
  }

  arrayReal& operator=(const arrayReal& a) {
    if (this == &a) return *this;
    if (size != a.size) {
      data = allocateValues<T>(a.capacity);
      capacity = a.capacity;
      size = a.size;
    }
    std::copy_n(a.data.get(), a.size, data.get());
    return *this;
  }

  // Same observable rule as the copy: equal sizes reuse this buffer; otherwise
  // the source's buffer (of the source's capacity) is taken over and the
  // source gets this one. Either way the source is left empty, with a buffer
  // of its capacity.
  arrayReal& operator=(arrayReal&& a) noexcept {
    if (this == &a) return *this;
    if (size == a.size) {
      std::copy_n(a.data.get(), a.size, data.get());
    } else {
      data.swap(a.data);
      std::swap(capacity, a.capacity);
      size = a.size;
    }
    a.size = 0;
    return *this;
  }

  ~arrayReal() = default;

  arrayReal get(sizeInt i, sizeInt n) const {
    if (!arrayRangeFits(i, n, size)) throw baseException("Error: Index out of range!");
    return arrayReal(data.get() + i, n);
  }

  void set(sizeInt i, const arrayReal& a) {
    if (!arrayRangeFits(i, a.size, size)) throw baseException("Error: Index out of range!");
    std::copy_n(a.data.get(), a.size, data.get() + i);
  }

  // No geometric growth: beyond the capacity every append reallocates to the
  // exact new size.
  void append(T v) {
    if (static_cast<uint64_t>(size) < static_cast<uint64_t>(capacity)) {
      data[size] = v;
      ++size;
      return;
    }
    std::unique_ptr<T[]> grown = allocateValues<T>(static_cast<int64_t>(size) + 1);
    std::copy_n(data.get(), size, grown.get());
    grown[size] = v;
    data = std::move(grown);
    ++capacity;
    ++size;
  }

  // Distinct values in order of first appearance, found by linear search.
  arrayReal unique() const {
    arrayReal result;
    for (sizeInt k = 0; k < size; ++k) {
      bool seen = false;
      for (sizeInt m = 0; m < result.size; ++m) {
        if (result.data[m] == data[k]) {
          seen = true;
          break;
        }
      }
      if (!seen) result.append(data[k]);
    }
    return result;
  }

  // Each element is computed in the common type of T and U (double before
  // float before int) and converted back to T.
  template <typename U>
  arrayReal operator+(arrayReal<U> b) const {
    return combine(b, [](auto x, auto y) { return x + y; });
  }
  template <typename U>
  arrayReal operator-(arrayReal<U> b) const {
    return combine(b, [](auto x, auto y) { return x - y; });
  }
  template <typename U>
  arrayReal operator*(arrayReal<U> b) const {
    return combine(b, [](auto x, auto y) { return x * y; });
  }

  template <typename U, typename = std::enable_if_t<std::is_arithmetic_v<U>>>
  arrayReal operator*(U s) const {
    using W = std::common_type_t<T, U>;
    arrayReal result(size);
    const W factor = static_cast<W>(s);
    for (sizeInt k = 0; k < size; ++k) result.data[k] = static_cast<T>(static_cast<W>(data[k]) * factor);
    return result;
  }

  // Division by a zero scalar (either sign) is no error: every element
  // becomes +infinity whatever its value.
  template <typename U, typename = std::enable_if_t<std::is_arithmetic_v<U>>>
  arrayReal operator/(U s) const {
    using W = std::common_type_t<T, U>;
    arrayReal result(size);
    const W divisor = static_cast<W>(s);
    if (divisor == W(0)) {
      std::fill_n(result.data.get(), size, positiveInfinity());
      return result;
    }
    for (sizeInt k = 0; k < size; ++k) result.data[k] = static_cast<T>(static_cast<W>(data[k]) / divisor);
    return result;
  }

private:
  template <typename U, typename Op>
  arrayReal combine(const arrayReal<U>& b, Op op) const {
    if (b.size != size) throw baseException("Error: Two arrays are not of the same shape!");
    using W = std::common_type_t<T, U>;
    arrayReal result(size);
    for (sizeInt k = 0; k < size; ++k)
      result.data[k] = static_cast<T>(op(static_cast<W>(data[k]), static_cast<W>(b.data[k])));
    return result;
  }

  static T positiveInfinity() {
    if constexpr (std::numeric_limits<T>::has_infinity) return std::numeric_limits<T>::infinity();
    // Integers have no infinity; the largest value is the nearest honest stand-in.
    return std::numeric_limits<T>::max();
  }
};
