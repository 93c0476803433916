#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/arrayReal.h"
#include "core/baseException.h"
#include "core/shapeSize.h"
#include "core/sizeInt.h"

// Two-dimensional real image. Values are row-major: pixel (i, j) lies at
// data.data[i * cols + j]; there is no pixel accessor, callers address data.
// The fields are public and the type is a plain value (deep copy, rule of zero).
template <typename T>
class imageReal {
public:
  sizeInt shape[2] = {0, 0};  // rows, cols
  arrayReal<T> data;

  imageReal() = default;

  // A moved-from imageReal is empty: shape zero, data a valid empty array.
  imageReal(const imageReal&) = default;
  imageReal(imageReal&& o) : shape{o.shape[0], o.shape[1]}, data(std::move(o.data)) {
    o.shape[0] = 0;
    o.shape[1] = 0;
  }
  imageReal& operator=(const imageReal&) = default;
  imageReal& operator=(imageReal&& o) noexcept {
    if (this == &o) return *this;
    shape[0] = o.shape[0];
    shape[1] = o.shape[1];
    data = std::move(o.data);
    o.shape[0] = 0;
    o.shape[1] = 0;
    return *this;
  }

  // dims points at two size integers, rows then cols (an image's shape). All values 0.
  explicit imageReal(const sizeInt* dims) : imageReal(dims[0], dims[1]) {}

  imageReal(sizeInt rows, sizeInt cols) : shape{rows, cols}, data(shapeValueCount(rows, cols)) {}

  imageReal(const arrayReal<T>& a, const sizeInt* dims) : shape{dims[0], dims[1]} {
    if (shapeValueCount(dims[0], dims[1]) != a.size) throw baseException("Error: Data and shape are not matched!");
    data = a;
  }

  sizeInt rows() const { return shape[0]; }
  sizeInt cols() const { return shape[1]; }

  template <typename U>
  imageReal<U> asType() const {
    imageReal<U> result;
    result.shape[0] = shape[0];
    result.shape[1] = shape[1];
    result.data = arrayReal<U>(data.size);
    for (sizeInt k = 0; k < data.size; ++k) result.data.data[k] = static_cast<U>(data.data[k]);
    return result;
  }

  // The h x w window whose top-left corner is (r0, c0). Negative corners and
  // sizes are refused as well as windows past the last row or column.
  imageReal get(int32_t r0, int32_t c0, int32_t h, int32_t w) const {
    if (!windowFits(r0, h, shape[0]) || !windowFits(c0, w, shape[1]) || !holdsShape())
      throw baseException("Error: Index out of range!");
    imageReal result(h, w);
    for (int32_t i = 0; i < h; ++i) {
      const T* from = data.data.get() + (static_cast<sizeInt>(r0) + i) * shape[1] + c0;
      std::copy_n(from, w, result.data.data.get() + static_cast<sizeInt>(i) * w);
    }
    return result;
  }

  // Position {row, column} of the first largest value in row-major order; NaN
  // is never chosen, and {0, 0} comes back when nothing beats -infinity.
  // The pair is caller-owned: a std::unique_ptr<int32_t[]> releases it.
  std::unique_ptr<int32_t[]> argmax() const {
    double best = -std::numeric_limits<double>::infinity();
    sizeInt position = 0;
    for (sizeInt k = 0; k < data.size; ++k) {
      const double v = static_cast<double>(data.data[k]);
      if (v > best) {
        best = v;
        position = k;
      }
    }
    // A winner exists only when data holds values, so cols is then nonzero
    // unless the shape disagrees with the data; guard the division anyway.
    std::unique_ptr<int32_t[]> result(new int32_t[2]);
    result[0] = shape[1] > 0 ? static_cast<int32_t>(position / shape[1]) : 0;
    result[1] = shape[1] > 0 ? static_cast<int32_t>(position % shape[1]) : 0;
    return result;
  }

  // Scalar operators follow the flat-array rules: the value is computed in the
  // common type and rounded to T; a zero divisor makes every value +infinity.
  template <typename U, typename = std::enable_if_t<std::is_arithmetic_v<U>>>
  imageReal operator*(U s) const {
    return withData(data * s);
  }

  template <typename U, typename = std::enable_if_t<std::is_arithmetic_v<U>>>
  imageReal operator/(U s) const {
    return withData(data / s);
  }

  // Element-wise operators: the image size is checked before the flat sizes,
  // so a shape mismatch always reports the image message.
  template <typename U>
  imageReal operator+(imageReal<U> b) const {
    checkSameSize(b.shape);
    return withData(data + b.data);
  }

  template <typename U>
  imageReal operator-(imageReal<U> b) const {
    checkSameSize(b.shape);
    return withData(data - b.data);
  }

  template <typename U>
  imageReal operator*(imageReal<U> b) const {
    checkSameSize(b.shape);
    return withData(data * b.data);
  }

private:
  bool holdsShape() const {
    return static_cast<int64_t>(shape[0]) * static_cast<int64_t>(shape[1]) <= static_cast<int64_t>(data.size);
  }

  void checkSameSize(const sizeInt* other) const {
    if (other[0] != shape[0] || other[1] != shape[1])
      throw baseException("Error: Two images are not of the same size!");
  }

  imageReal withData(arrayReal<T>&& values) const {
    imageReal result;
    result.shape[0] = shape[0];
    result.shape[1] = shape[1];
    result.data = std::move(values);
    return result;
  }
};

// Layouts of extend2Image: v repeated as the rows of an (n, v.size) image, or
// as the columns of a (v.size, n) image.
constexpr int32_t extendAsRows = 0;
constexpr int32_t extendAsColumns = 1;

// Builds an image by repeating v n times (the separable windows use both
// layouts). Any direction other than the two above is refused.
template <typename T>
imageReal<T> extend2Image(const arrayReal<T>& v, int32_t n, int32_t direction) {
  if (n < 1) throw baseException("Error: Length of extension should positive!");
  if (direction != extendAsRows && direction != extendAsColumns)
    throw baseException("Error: Direction of extension should be 0 or 1!");
  const bool asRows = direction == extendAsRows;
  imageReal<T> result = asRows ? imageReal<T>(n, v.size) : imageReal<T>(v.size, n);
  T* out = result.data.data.get();
  const sizeInt cols = result.shape[1];
  for (sizeInt i = 0; i < result.shape[0]; ++i)
    for (sizeInt j = 0; j < cols; ++j) out[i * cols + j] = asRows ? v.data[j] : v.data[i];
  return result;
}
