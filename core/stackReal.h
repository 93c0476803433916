#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/arrayReal.h"
#include "core/baseException.h"
#include "core/imageReal.h"
#include "core/shapeSize.h"
#include "core/sizeInt.h"

// Stack of real images of one shape in one flat array: value (i, j, k), image
// i, row j, column k, lies at data.data[(i * rows + j) * cols + k]. An image is
// written back by data.set(i * rows * cols, image.data).
template <typename T>
class stackReal {
public:
  sizeInt shape[3] = {0, 0, 0};  // count, rows, cols
  arrayReal<T> data;

  stackReal() = default;

  // A moved-from stackReal is empty: shape zero, data a valid empty array.
  stackReal(const stackReal&) = default;
  stackReal(stackReal&& o) : shape{o.shape[0], o.shape[1], o.shape[2]}, data(std::move(o.data)) {
    o.shape[0] = 0;
    o.shape[1] = 0;
    o.shape[2] = 0;
  }
  stackReal& operator=(const stackReal&) = default;
  stackReal& operator=(stackReal&& o) noexcept {
    if (this == &o) return *this;
    shape[0] = o.shape[0];
    shape[1] = o.shape[1];
    shape[2] = o.shape[2];
    data = std::move(o.data);
    o.shape[0] = 0;
    o.shape[1] = 0;
    o.shape[2] = 0;
    return *this;
  }

  // dims points at three size integers: count, rows, cols. All values 0.
  explicit stackReal(const sizeInt* dims) : stackReal(dims[0], dims[1], dims[2]) {}

  stackReal(sizeInt count, sizeInt rows, sizeInt cols)
      : shape{count, rows, cols}, data(shapeValueCount(count, rows, cols)) {}

  sizeInt count() const { return shape[0]; }
  sizeInt rows() const { return shape[1]; }
  sizeInt cols() const { return shape[2]; }

  imageReal<T> pieceGet(sizeInt i) const {
    if (!stackImagesFit(i, i, shape, data.size)) throw baseException("Error: Index out of range!");
    imageReal<T> result(shape[1], shape[2]);
    copyImage(i, result.data.data.get());
    return result;
  }

  // Images a to b inclusive; b = a - 1 gives an empty stack of the same image
  // shape. Every image is checked before anything is allocated, and a range
  // that would have a negative count is refused.
  stackReal pieces(int32_t a, int32_t b) const {
    const int64_t n = static_cast<int64_t>(b) - static_cast<int64_t>(a) + 1;
    if (a < 0 || n < 0 || (n > 0 && !stackImagesFit(a, b, shape, data.size)))
      throw baseException("Error: Index out of range!");
    stackReal result(static_cast<sizeInt>(n), shape[1], shape[2]);
    const sizeInt imageValues = shape[1] * shape[2];
    for (int64_t g = 0; g < n; ++g)
      copyImage(static_cast<sizeInt>(a + g), result.data.data.get() + static_cast<sizeInt>(g) * imageValues);
    return result;
  }

  // The mean image as the float sum of float terms x / count, each term rounded
  // before it is added: ten images of ones average to 1.0000001f, not 1. This
  // rounding is relied upon; do not switch to a double accumulator.
  imageReal<T> stackAvg() const {
    if (shape[0] > 0 && !stackImagesFit(0, shape[0] - 1, shape, data.size))
      throw baseException("Error: Index out of range!");
    imageReal<T> result(shape[1], shape[2]);
    const float divisor = static_cast<float>(shape[0]);
    const sizeInt imageValues = result.data.size;
    T* sum = result.data.data.get();
    for (sizeInt h = 0; h < shape[0]; ++h) {
      const T* image = data.data.get() + h * imageValues;
      for (sizeInt k = 0; k < imageValues; ++k) sum[k] = sum[k] + image[k] / divisor;
    }
    return result;
  }

private:
  void copyImage(sizeInt i, T* to) const {
    const sizeInt imageValues = shape[1] * shape[2];
    std::copy_n(data.data.get() + i * imageValues, imageValues, to);
  }
};

// A stack of the n images in array order; all must have the first one's rows
// and cols. With n = 0 the array is not read and the stack is (0, 0, 0).
template <typename T>
stackReal<T> image2Stack(const imageReal<T>* images, int32_t n) {
  if (n < 0) throw baseException("Error: Negative image count!");
  if (n == 0) return stackReal<T>();
  const sizeInt rows = images[0].shape[0];
  const sizeInt cols = images[0].shape[1];
  for (int32_t i = 1; i < n; ++i)
    if (images[i].shape[0] != rows || images[i].shape[1] != cols)
      throw baseException("Error: Images in stackReal are not of the same shape!");
  stackReal<T> result(n, rows, cols);
  for (int32_t i = 0; i < n; ++i) result.data.set(static_cast<sizeInt>(i) * rows * cols, images[i].data);
  return result;
}

// A stack of count 1 holding the image.
template <typename T>
stackReal<T> image2Stack(const imageReal<T>& image) {
  return image2Stack(&image, 1);
}
