#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/arrayReal.h"

// Dense matrix of doubles: shape (rows, cols) in 32-bit integers, values row by
// row in one flat array, element (i, j) at i * cols + j. Plain value type with
// deep copies. Every operation returns a new matrix; only the constructors,
// set and assignment change one.
//
// Indices outside the shape are refused ("Error: Index out of range!"), and a
// matrix whose data no longer holds rows * cols values (the fields are public)
// is refused by every member that reads it, so nothing reads past the values.
class matrix {
public:
  int32_t shape[2] = {0, 0};  // rows, cols
  arrayReal<double> data;

  matrix() = default;
  // dims points at two 32-bit integers, rows then cols. All values 0.
  explicit matrix(const int32_t* dims);
  matrix(const std::initializer_list<double>& values, const int32_t* dims);
  matrix(const arrayReal<double>& values, const int32_t* dims);
  // Reads rows * cols values from the pointer; the caller provides them.
  matrix(const double* values, const int32_t* dims);

  int32_t rows() const { return shape[0]; }
  int32_t cols() const { return shape[1]; }

  double get(int32_t i, int32_t j) const;
  void set(int32_t i, int32_t j, double value);

  arrayReal<double> operator[](int32_t i) const;
  arrayReal<double> row(int32_t i) const;
  arrayReal<double> column(int32_t j) const;
  matrix removeRow(int32_t i) const;
  matrix removeColumn(int32_t j) const;

  matrix operator+(const matrix& b) const;
  matrix operator-(const matrix& b) const;
  // Row-by-column product. The inner lengths are compared for every entry, so
  // a product without entries (no rows here or no columns there) is returned
  // whatever the inner lengths are.
  matrix operator*(const matrix& b) const;

  // Recursive cofactor expansion along row 0, without elimination: the cost
  // grows with the factorial of the size. The matrix without rows and columns
  // has the determinant 1, the empty product.
  double determinant() const;
  matrix transpose() const;
  // Transposed cofactor matrix; the 1 x 1 adjoint is 1, and a matrix without
  // rows or columns gives the empty matrix of shape (cols, rows).
  matrix adjoint() const;
  // Adjoint over determinant; a determinant of zero (either sign) is refused,
  // one that is not a number passes and gives NaN entries.
  matrix inverse() const;

  // Each row as its values in the stream's default notation, each followed by
  // one blank, then a line end; one more line end after the last row.
  void print() const;

private:
  void checkHoldsShape() const;
  void checkSquare() const;
  double at(int32_t i, int32_t j) const { return data.data[static_cast<sizeInt>(i) * shape[1] + j]; }
  matrix withoutRowAndColumn(int32_t i, int32_t j) const;
};
