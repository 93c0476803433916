/*
 * Holds complex image stacks in one flat array of pairs with bounds-checked element and image
 * access. Each index becomes the flat position (i * rows + j) * cols + k, formed in 64 bits and
 * refused when it overflows or falls outside data.size. append and remove change the count by one
 * image at a time, reallocating the buffer and copying pairs, and image2Stack fills a stack from
 * an array of equally shaped images.
 */
#include "core/stackComplex.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "core/baseException.h"
#include "core/shapeSize.h"

namespace {

void copyPairs(const complexPair* from, sizeInt n, complexPair* to) {
  for (sizeInt k = 0; k < n; ++k) {
    to[k][0] = from[k][0];
    to[k][1] = from[k][1];
  }
}

// Flat position of (i, j, k), or -1 when it overflows; computed in 64 bits.
int64_t flatPosition(const sizeInt* shape, int64_t i, int64_t j, int64_t k) {
  int64_t p = 0;
  // Any overflowing step returns -1, which callers treat like a negative position and refuse.
  if (__builtin_mul_overflow(i, static_cast<int64_t>(shape[1]), &p) || __builtin_add_overflow(p, j, &p) ||
      __builtin_mul_overflow(p, static_cast<int64_t>(shape[2]), &p) || __builtin_add_overflow(p, k, &p))
    return -1;
  return p;
}

}  // namespace

stackComplex::stackComplex(const sizeInt* dims) : stackComplex(dims[0], dims[1], dims[2]) {}

stackComplex::stackComplex(sizeInt count, sizeInt rows, sizeInt cols)
    : shape{count, rows, cols}, data(shapeValueCount(count, rows, cols)) {}

complexValue stackComplex::get(sizeInt i, sizeInt j, sizeInt k) const {
  const int64_t p = flatPosition(shape, i, j, k);
  // Example: shape (2, 3, 4), size 24; (1, 2, 3) gives (1 * 3 + 2) * 4 + 3 = 23, the last value.
  if (p < 0 || p >= data.size) throw baseException("Error: Index out of range!");
  return makeComplexValue(data.data[p][0], data.data[p][1]);
}

void stackComplex::set(sizeInt i, sizeInt j, sizeInt k, const double* c) {
  const int64_t p = flatPosition(shape, i, j, k);
  if (p < 0 || p >= data.size) throw baseException("Error: Index out of range!");
  data.data[p][0] = c[0];
  data.data[p][1] = c[1];
}

imageComplex stackComplex::pieceGet(sizeInt i) const {
  // The image's data starts at i * rows * cols; for shape (2, 3, 4) and i = 1 that is 12, and all
  // twelve values must lie before data.size.
  if (!stackImagesFit(i, i, shape, data.size)) throw baseException("Error: Index out of range!");
  imageComplex result(shape[1], shape[2]);
  const sizeInt n = result.data.size;
  copyPairs(data.data.get() + i * n, n, result.data.data.get());
  return result;
}

void stackComplex::pieceSet(sizeInt i, const imageComplex& image) {
  const int64_t start = i >= 0 ? flatPosition(shape, i, 0, 0) : -1;
  // Only the image's own size is checked: with stack size 12 and start 8, an image of 4 values
  // fits, one of 5 is refused since 5 > 12 - 8.
  if (start < 0 || start > data.size || image.data.size > data.size - start)
    throw baseException("Error: Index out of range!");
  copyPairs(image.data.data.get(), image.data.size, data.data.get() + start);
}

complexValue stackComplex::mean() const { return data.mean(); }

bool stackComplex::empty() const { return shape[0] == 0; }

void stackComplex::append(const imageComplex& image) {
  if (image.shape[0] != shape[1] || image.shape[1] != shape[2])
    throw baseException("Error: Input imageReal is not of the same shape of images in stackReal!");
  const sizeInt n = shapeValueCount(shape[1], shape[2]);
  // An image whose data is shorter than its shape would be read past its end.
  if (image.data.size < n) throw baseException("Error: Index out of range!");
  // The sum is formed in 64 bits so it can be compared against the sizeInt limit before it is
  // stored.
  const int64_t grown = static_cast<int64_t>(data.size) + n;
  if (grown > std::numeric_limits<sizeInt>::max() || shape[0] == std::numeric_limits<sizeInt>::max())
    throw baseException("Error: Shape holds more values than this build supports!");
  // The new buffer is exactly grown long; the old values are copied before the buffer is replaced.
  if (static_cast<uint64_t>(grown) > static_cast<uint64_t>(data.capacity)) {
    std::unique_ptr<complexPair[]> buffer(new complexPair[grown]);
    copyPairs(data.data.get(), data.size, buffer.get());
    data.data = std::move(buffer);
    data.capacity = static_cast<capacityInt>(grown);
  }
  // data.size still holds the old size here, so the image lands just after the existing images.
  copyPairs(image.data.data.get(), n, data.data.get() + data.size);
  data.size = static_cast<sizeInt>(grown);
  ++shape[0];
}

void stackComplex::remove() {
  if (shape[0] <= 0) throw baseException("Error: Stack is empty!");
  const sizeInt n = shapeValueCount(shape[1], shape[2]);
  if (n > data.size) throw baseException("Error: Index out of range!");
  const sizeInt kept = data.size - n;
  // Shrinks to max(kept, minCapacity) and copies only the kept images; at or below minCapacity
  // only the size and count change.
  if (data.size > data.minCapacity) {
    const sizeInt newCapacity = std::max<sizeInt>(kept, data.minCapacity);
    std::unique_ptr<complexPair[]> buffer(new complexPair[newCapacity]);
    copyPairs(data.data.get(), kept, buffer.get());
    data.data = std::move(buffer);
    data.capacity = static_cast<capacityInt>(newCapacity);
  }
  data.size = kept;
  --shape[0];
}

stackComplex image2Stack(const imageComplex& image) { return image2Stack(&image, 1); }

stackComplex image2Stack(const imageComplex* images, int32_t n) {
  if (n < 0) throw baseException("Error: Negative image count!");
  if (n == 0) return stackComplex();
  const sizeInt rows = images[0].shape[0];
  const sizeInt cols = images[0].shape[1];
  for (int32_t i = 1; i < n; ++i)
    if (images[i].shape[0] != rows || images[i].shape[1] != cols)
      throw baseException("Error: Images in stackReal are not of the same shape!");
  stackComplex result(n, rows, cols);
  // The constructor's shapeValueCount has already refused n * rows * cols beyond sizeInt, so these
  // offsets cannot overflow.
  for (int32_t i = 0; i < n; ++i) result.data.set(static_cast<sizeInt>(i) * rows * cols, images[i].data);
  return result;
}
