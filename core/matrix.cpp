/*
 * Implements a dense row-major double matrix with an int32 shape, offering checked element, row
 * and column access, row and column removal, sum, difference, product, determinant, transpose,
 * adjoint and inverse. Most methods call checkHoldsShape first, so the reads through at stay
 * inside data even though shape and data are public. The determinant is a cofactor expansion along
 * the first row, recursing on minors built by withoutRowAndColumn. The adjoint takes the
 * determinants of all n * n minors, and inverse divides the adjoint by the determinant, so the
 * cost grows factorially with n.
 */
#include "core/matrix.h"

#include <algorithm>
#include <iostream>

#include "core/baseException.h"
#include "core/shapeSize.h"

namespace {

// Accepts the half-open range 0 up to but excluding limit.
bool indexFits(int32_t index, int32_t limit) { return index >= 0 && index < limit; }

}  // namespace

matrix::matrix(const int32_t* dims) : shape{dims[0], dims[1]}, data(shapeValueCount(dims[0], dims[1])) {}

matrix::matrix(const std::initializer_list<double>& values, const int32_t* dims) : shape{dims[0], dims[1]} {
  const sizeInt count = shapeValueCount(dims[0], dims[1]);
  // The count must equal rows * cols exactly; dims {2, 2} need four values.
  if (static_cast<size_t>(count) != values.size()) throw baseException("Error: Data and shape are not matched!");
  data = arrayReal<double>(values.begin(), count);
}

matrix::matrix(const arrayReal<double>& values, const int32_t* dims) : shape{dims[0], dims[1]} {
  if (shapeValueCount(dims[0], dims[1]) != values.size) throw baseException("Error: Data and shape are not matched!");
  data = values;
}

matrix::matrix(const double* values, const int32_t* dims)
    : shape{dims[0], dims[1]}, data(values, shapeValueCount(dims[0], dims[1])) {}

void matrix::checkHoldsShape() const {
  // Negative dimensions are refused. The product is taken in 64 bits, and data holding more values
  // than the shape needs passes.
  if (shape[0] < 0 || shape[1] < 0 ||
      static_cast<int64_t>(shape[0]) * static_cast<int64_t>(shape[1]) > static_cast<int64_t>(data.size))
    throw baseException("Error: Data and shape are not matched!");
}

void matrix::checkSquare() const {
  // The message names determinants, but adjoint also relies on this check.
  if (shape[0] != shape[1]) throw baseException("Error: Only square matrices have determinants!");
}

double matrix::get(int32_t i, int32_t j) const {
  checkHoldsShape();
  if (!indexFits(i, shape[0]) || !indexFits(j, shape[1])) throw baseException("Error: Index out of range!");
  return at(i, j);
}

void matrix::set(int32_t i, int32_t j, double value) {
  checkHoldsShape();
  if (!indexFits(i, shape[0]) || !indexFits(j, shape[1])) throw baseException("Error: Index out of range!");
  data.data[static_cast<sizeInt>(i) * shape[1] + j] = value;
}

arrayReal<double> matrix::operator[](int32_t i) const { return row(i); }

arrayReal<double> matrix::row(int32_t i) const {
  checkHoldsShape();
  if (!indexFits(i, shape[0])) throw baseException("Error: Index out of range!");
  return arrayReal<double>(data.data.get() + static_cast<sizeInt>(i) * shape[1], shape[1]);
}

arrayReal<double> matrix::column(int32_t j) const {
  checkHoldsShape();
  if (!indexFits(j, shape[1])) throw baseException("Error: Index out of range!");
  arrayReal<double> result(shape[0]);
  for (int32_t i = 0; i < shape[0]; ++i) result.data[i] = at(i, j);
  return result;
}

matrix matrix::removeRow(int32_t i) const {
  checkHoldsShape();
  if (!indexFits(i, shape[0])) throw baseException("Error: Index out of range!");
  const int32_t dims[2] = {shape[0] - 1, shape[1]};
  matrix result(dims);
  // r walks the source rows and out the destination rows; out stops advancing at the skipped row.
  // Removing the only row leaves a 0 x cols matrix.
  for (int32_t r = 0, out = 0; r < shape[0]; ++r) {
    if (r == i) continue;
    std::copy_n(data.data.get() + static_cast<sizeInt>(r) * shape[1], shape[1],
                result.data.data.get() + static_cast<sizeInt>(out) * shape[1]);
    ++out;
  }
  return result;
}

matrix matrix::removeColumn(int32_t j) const {
  checkHoldsShape();
  if (!indexFits(j, shape[1])) throw baseException("Error: Index out of range!");
  const int32_t dims[2] = {shape[0], shape[1] - 1};
  matrix result(dims);
  double* out = result.data.data.get();
  // The columns are visited in order and written one after another, so skipping column j still
  // yields a row-major result.
  for (int32_t r = 0; r < shape[0]; ++r)
    for (int32_t c = 0; c < shape[1]; ++c)
      if (c != j) *out++ = at(r, c);
  return result;
}

// The minor of (i, j): this matrix without row i and column j, the other rows
// and columns in order.
matrix matrix::withoutRowAndColumn(int32_t i, int32_t j) const {
  // Indices are not checked here. Callers pass positions inside the matrix, and an n x n matrix
  // gives an (n - 1) x (n - 1) minor.
  const int32_t dims[2] = {shape[0] - 1, shape[1] - 1};
  matrix result(dims);
  double* out = result.data.data.get();
  for (int32_t r = 0; r < shape[0]; ++r) {
    if (r == i) continue;
    for (int32_t c = 0; c < shape[1]; ++c)
      if (c != j) *out++ = at(r, c);
  }
  return result;
}

matrix matrix::operator+(const matrix& b) const {
  // The shape comparison precedes checkHoldsShape, so a size mismatch reports the matrix message
  // first.
  if (b.shape[0] != shape[0] || b.shape[1] != shape[1])
    throw baseException("Error: Two matrices are not of the same size!");
  checkHoldsShape();
  b.checkHoldsShape();
  matrix result(shape);
  for (sizeInt k = 0; k < result.data.size; ++k) result.data.data[k] = data.data[k] + b.data.data[k];
  return result;
}

matrix matrix::operator-(const matrix& b) const {
  if (b.shape[0] != shape[0] || b.shape[1] != shape[1])
    throw baseException("Error: Two matrices are not of the same size!");
  checkHoldsShape();
  b.checkHoldsShape();
  matrix result(shape);
  for (sizeInt k = 0; k < result.data.size; ++k) result.data.data[k] = data.data[k] - b.data.data[k];
  return result;
}

matrix matrix::operator*(const matrix& b) const {
  checkHoldsShape();
  b.checkHoldsShape();
  const int32_t dims[2] = {shape[0], b.shape[1]};
  matrix result(dims);
  // An empty result returns before the inner sizes are compared; a 0 x 3 matrix times a 5 x 2
  // matrix gives a 0 x 2 matrix without an error.
  if (result.data.size == 0) return result;
  if (shape[1] != b.shape[0]) throw baseException("Error: Two arrays are not of the same shape!");
  for (int32_t i = 0; i < shape[0]; ++i)
    for (int32_t j = 0; j < b.shape[1]; ++j) {
      double sum = 0.0;
      for (int32_t k = 0; k < shape[1]; ++k) sum += at(i, k) * b.at(k, j);
      result.data.data[static_cast<sizeInt>(i) * b.shape[1] + j] = sum;
    }
  return result;
}

double matrix::determinant() const {
  checkSquare();
  checkHoldsShape();
  const int32_t n = shape[0];
  // An empty matrix has determinant 1, the value of an empty product.
  if (n == 0) return 1.0;
  if (n == 1) return at(0, 0);
  if (n == 2) return at(0, 0) * at(1, 1) - at(1, 0) * at(0, 1);
  double sum = 0.0;
  double sign = 1.0;
  // The sign alternates along the first row. For 3 x 3 the sum is a00 * M00 - a01 * M01 + a02 *
  // M02, each M the determinant of a 2 x 2 minor.
  for (int32_t j = 0; j < n; ++j) {
    sum += sign * at(0, j) * withoutRowAndColumn(0, j).determinant();
    sign = -sign;
  }
  return sum;
}

matrix matrix::transpose() const {
  checkHoldsShape();
  const int32_t dims[2] = {shape[1], shape[0]};
  matrix result(dims);
  for (int32_t i = 0; i < shape[0]; ++i)
    for (int32_t j = 0; j < shape[1]; ++j) result.data.data[static_cast<sizeInt>(j) * shape[0] + i] = at(i, j);
  return result;
}

matrix matrix::adjoint() const {
  checkHoldsShape();
  // An empty matrix skips the square check and returns an empty transposed shape; 0 x 3 gives 3 x
  // 0.
  if (shape[0] == 0 || shape[1] == 0) {
    const int32_t dims[2] = {shape[1], shape[0]};
    return matrix(dims);
  }
  checkSquare();
  const int32_t n = shape[0];
  const int32_t dims[2] = {n, n};
  // The adjoint of a 1 x 1 matrix is [1], so the inverse of [a] is [1 / a].
  if (n == 1) return matrix({1.0}, dims);
  matrix result(dims);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      const double sign = (i + j) % 2 == 0 ? 1.0 : -1.0;
      // Writing at (j, i) stores the transposed cofactor. The sign is -1 where i + j is odd, for
      // example at (0, 1).
      result.data.data[static_cast<sizeInt>(j) * n + i] = sign * withoutRowAndColumn(i, j).determinant();
    }
  return result;
}

matrix matrix::inverse() const {
  const double det = determinant();
  // Only an exact zero determinant is refused; a nearly singular matrix is still inverted.
  if (det == 0.0) throw baseException("Error: Inverse matrix does not exist!");
  matrix result = adjoint();
  // For [[a, b], [c, d]], the adjoint is [[d, -b], [-c, a]], and each entry is divided by ad - bc.
  for (sizeInt k = 0; k < result.data.size; ++k) result.data.data[k] /= det;
  return result;
}

void matrix::print() const {
  checkHoldsShape();
  for (int32_t i = 0; i < shape[0]; ++i) {
    // Every value, including the last in a row, is followed by a space.
    for (int32_t j = 0; j < shape[1]; ++j) std::cout << at(i, j) << ' ';
    std::cout << std::endl;
  }
  std::cout << std::endl;
}
