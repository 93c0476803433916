/*
 * Implements a complex image: a row-major buffer of (real, imaginary) pairs with a rows x cols
 * shape. It provides pixel and window access, row and column extraction, element-wise arithmetic
 * and conversion to real images. Most results are built as a new flat arrayComplex and wrapped
 * with this image's shape through withData or realImage, so the shape carries over unchanged.
 * Window, row and column access first check holdsShape, because the public fields let shape and
 * data disagree, while single pixels are checked only against the data size. Operators on two
 * images compare shapes before combining the flat arrays.
 */
#include "core/imageComplex.h"

#include <iostream>
#include <utility>

#include "core/shapeSize.h"

namespace {

// Wraps a real array computed from a complex image's flat data with that image's shape. The values
// are moved in, and their count is not checked against the shape.
imageReal<double> realImage(const sizeInt* shape, arrayReal<double>&& values) {
  imageReal<double> result;
  result.shape[0] = shape[0];
  result.shape[1] = shape[1];
  result.data = std::move(values);
  return result;
}

// Copies the real part, then the imaginary part, of one value.
void copyPair(const complexPair& from, complexPair& to) {
  to[0] = from[0];
  to[1] = from[1];
}

}  // namespace

imageComplex::imageComplex(const sizeInt* dims) : imageComplex(dims[0], dims[1]) {}

imageComplex::imageComplex(sizeInt rows, sizeInt cols) : shape{rows, cols}, data(shapeValueCount(rows, cols)) {}

imageComplex::imageComplex(const imageComplex* image) : imageComplex(*image) {}

// The size check runs before any copy, so a mismatch throws before data is assigned; dims {2, 3}
// need a.size of exactly 6.
imageComplex::imageComplex(const arrayComplex& a, const sizeInt* dims) : shape{dims[0], dims[1]} {
  if (shapeValueCount(dims[0], dims[1]) != a.size) throw baseException("Error: Data and shape are not matched!");
  data = a;
}

imageComplex::imageComplex(const complexPair* values, const sizeInt* dims)
    : shape{dims[0], dims[1]}, data(values, shapeValueCount(dims[0], dims[1])) {}

imageComplex::imageComplex(const double* values, const sizeInt* dims)
    : shape{dims[0], dims[1]}, data(values, shapeValueCount(dims[0], dims[1])) {}

imageComplex imageComplex::copy() const { return imageComplex(*this); }

// The product is taken in 64 bits. Data holding more values than the shape needs passes; only
// fewer is refused.
bool imageComplex::holdsShape() const {
  return static_cast<int64_t>(shape[0]) * static_cast<int64_t>(shape[1]) <= static_cast<int64_t>(data.size);
}

void imageComplex::checkSameSize(const sizeInt* other) const {
  if (other[0] != shape[0] || other[1] != shape[1]) throw baseException("Error: Two images are not of the same size!");
}

imageComplex imageComplex::withData(arrayComplex&& values) const {
  imageComplex result;
  result.shape[0] = shape[0];
  result.shape[1] = shape[1];
  result.data = std::move(values);
  return result;
}

// Positions are flat (i * cols + j); only a position outside the data is
// refused, so a read or write never leaves the buffer.
complexValue imageComplex::get(int32_t i, int32_t j) const {
  // The position is flat, so a column past the row end reads a later row instead of being refused;
  // in a 3 x 4 image, (0, 5) gives position 5, which is pixel (1, 1).
  const int64_t position = static_cast<int64_t>(i) * shape[1] + j;
  if (position < 0 || position >= data.size) throw baseException("Error: Index out of range!");
  return makeComplexValue(data.data[position][0], data.data[position][1]);
}

imageComplex imageComplex::get(int32_t r0, int32_t c0, int32_t h, int32_t w) const {
  // The window must lie on both axes and the data must hold the shape before anything is copied,
  // so the source reads below stay inside the buffer.
  if (!windowFits(r0, h, shape[0]) || !windowFits(c0, w, shape[1]) || !holdsShape())
    throw baseException("Error: Index out of range!");
  imageComplex result(h, w);
  for (int32_t i = 0; i < h; ++i)
    for (int32_t j = 0; j < w; ++j)
      copyPair(data.data[(static_cast<sizeInt>(r0) + i) * shape[1] + c0 + j],
               result.data.data[static_cast<sizeInt>(i) * w + j]);
  return result;
}

void imageComplex::set(int32_t i, int32_t j, const double* c) {
  const int64_t position = static_cast<int64_t>(i) * shape[1] + j;
  if (position < 0 || position >= data.size) throw baseException("Error: Index out of range!");
  data.data[position][0] = c[0];
  data.data[position][1] = c[1];
}

void imageComplex::set(int32_t r0, int32_t c0, const imageComplex& image) {
  // Both this image and the pasted one must hold their shapes, and the pasted image must fit at
  // (r0, c0); otherwise nothing is written.
  if (!windowFits(r0, image.shape[0], shape[0]) || !windowFits(c0, image.shape[1], shape[1]) || !holdsShape() ||
      !image.holdsShape())
    throw baseException("Error: Index out of range!");
  const sizeInt h = image.shape[0];
  const sizeInt w = image.shape[1];
  for (sizeInt i = 0; i < h; ++i)
    for (sizeInt j = 0; j < w; ++j) copyPair(image.data.data[i * w + j], data.data[(r0 + i) * shape[1] + c0 + j]);
}

arrayComplex imageComplex::operator[](int32_t i) const { return row(i); }

arrayComplex imageComplex::row(int32_t i) const {
  if (i < 0 || i >= shape[0] || !holdsShape()) throw baseException("Error: Index out of range!");
  // The row is built from the cols values that start at flat position i * cols.
  return arrayComplex(data.data.get() + static_cast<sizeInt>(i) * shape[1], shape[1]);
}

arrayComplex imageComplex::column(int32_t j) const {
  if (j < 0 || j >= shape[1] || !holdsShape()) throw baseException("Error: Index out of range!");
  arrayComplex result(shape[0]);
  // A column is strided in memory, so it is gathered one value at a time, every cols positions.
  for (sizeInt k = 0; k < shape[0]; ++k) copyPair(data.data[k * shape[1] + j], result.data[k]);
  return result;
}

complexValue imageComplex::mean() const { return data.mean(); }

// Each conversion computes a real array from the flat data and keeps this image's shape.
imageReal<double> imageComplex::abs() const { return realImage(shape, data.abs()); }

imageReal<double> imageComplex::real() const { return realImage(shape, data.real()); }

imageReal<double> imageComplex::imag() const { return realImage(shape, data.imag()); }

imageReal<double> imageComplex::angle() const { return realImage(shape, data.angle()); }

imageComplex imageComplex::conj() const { return withData(data.conj()); }

imageComplex imageComplex::flipped(bool rowsReversed, bool colsReversed) const {
  if (!holdsShape()) throw baseException("Error: Data and shape are not matched!");
  // Allocating from the shape sizes the result to exactly rows * cols values, even when the source
  // data holds more.
  imageComplex result(shape);
  const sizeInt rows = shape[0];
  const sizeInt cols = shape[1];
  for (sizeInt i = 0; i < rows; ++i) {
    // With rowsReversed and 3 rows, output row 0 reads row 2 and output row 2 reads row 0.
    const sizeInt fromRow = rowsReversed ? rows - 1 - i : i;
    for (sizeInt j = 0; j < cols; ++j) {
      const sizeInt fromCol = colsReversed ? cols - 1 - j : j;
      copyPair(data.data[fromRow * cols + fromCol], result.data.data[i * cols + j]);
    }
  }
  return result;
}

// flipX reverses the order of the rows and flipY the order of the columns; flipAll reverses both,
// a half turn.
imageComplex imageComplex::flipX() const { return flipped(true, false); }

imageComplex imageComplex::flipY() const { return flipped(false, true); }

imageComplex imageComplex::flipAll() const { return flipped(true, true); }

imageComplex imageComplex::operator+(double s) const { return withData(data + s); }

imageComplex imageComplex::operator-(double s) const { return withData(data - s); }

imageComplex imageComplex::operator*(double s) const { return withData(data * s); }

imageComplex imageComplex::operator/(double s) const { return withData(data / s); }

imageComplex imageComplex::operator+(const double* c) const { return withData(data + c); }

imageComplex imageComplex::operator-(const double* c) const { return withData(data - c); }

imageComplex imageComplex::operator*(const double* c) const { return withData(data * c); }

imageComplex imageComplex::operator/(const double* c) const { return withData(data / c); }

imageComplex imageComplex::operator+(const imageComplex& b) const {
  // Shapes are compared first, so a mismatch reports the image message even when the flat sizes
  // also differ.
  checkSameSize(b.shape);
  return withData(data + b.data);
}

imageComplex imageComplex::operator-(const imageComplex& b) const {
  checkSameSize(b.shape);
  return withData(data - b.data);
}

imageComplex imageComplex::operator*(const imageComplex& b) const {
  checkSameSize(b.shape);
  return withData(data * b.data);
}

imageComplex imageComplex::operator/(const imageComplex& b) const {
  checkSameSize(b.shape);
  return withData(data / b.data);
}

// Same number format as arrayComplex::print (default stream format), one row
// a line, each line flushed; a blank line closes the image.
void imageComplex::print() const {
  // The "c" line heads the printout of a complex image.
  std::cout << "c" << std::endl;
  for (sizeInt i = 0; i < shape[0]; ++i) {
    for (sizeInt j = 0; j < shape[1]; ++j) {
      const sizeInt k = i * shape[1] + j;
      // Stops a row early when the data holds fewer values than the shape claims.
      if (k >= data.size) break;
      std::cout << data.data[k][0];
      // A "+" is written only before a non-negative imaginary part; a negative one prints its own
      // minus sign, giving for example 1-2i.
      if (data.data[k][1] >= 0) std::cout << "+";
      std::cout << data.data[k][1] << "i ";
    }
    std::cout << std::endl;
  }
  std::cout << std::endl;
}
