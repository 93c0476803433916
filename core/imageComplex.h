#pragma once

#include <cstdint>
#include <limits>
#include <utility>

#include "core/arrayComplex.h"
#include "core/baseException.h"
#include "core/imageReal.h"
#include "core/sizeInt.h"

// Two-dimensional complex image, laid out like imageReal: value (i, j) is
// data.data[i * cols + j], real part first. Plain value type, deep copies.
class imageComplex {
public:
  sizeInt shape[2] = {0, 0};  // rows, cols
  arrayComplex data;

  imageComplex() = default;

  // A moved-from imageComplex is empty: shape zero, data a valid empty array.
  imageComplex(const imageComplex&) = default;
  imageComplex(imageComplex&& o) : shape{o.shape[0], o.shape[1]}, data(std::move(o.data)) {
    o.shape[0] = 0;
    o.shape[1] = 0;
  }
  imageComplex& operator=(const imageComplex&) = default;
  imageComplex& operator=(imageComplex&& o) noexcept {
    if (this == &o) return *this;
    shape[0] = o.shape[0];
    shape[1] = o.shape[1];
    data = std::move(o.data);
    o.shape[0] = 0;
    o.shape[1] = 0;
    return *this;
  }
  // dims points at two size integers, rows then cols. All values 0 + 0i.
  explicit imageComplex(const sizeInt* dims);
  imageComplex(sizeInt rows, sizeInt cols);
  explicit imageComplex(const imageComplex* image);
  imageComplex(const arrayComplex& a, const sizeInt* dims);
  // rows * cols values copied from a plain buffer (for example a transform's
  // output); the buffer must hold them, nothing is checked.
  imageComplex(const complexPair* values, const sizeInt* dims);
  imageComplex(const double* values, const sizeInt* dims);

  sizeInt rows() const { return shape[0]; }
  sizeInt cols() const { return shape[1]; }

  imageComplex copy() const;

  // A new pair the caller owns. Positions outside the data are refused.
  complexValue get(int32_t i, int32_t j) const;
  imageComplex get(int32_t r0, int32_t c0, int32_t h, int32_t w) const;
  void set(int32_t i, int32_t j, const double* c);
  void set(int32_t r0, int32_t c0, const imageComplex& image);

  arrayComplex operator[](int32_t i) const;
  arrayComplex row(int32_t i) const;
  arrayComplex column(int32_t j) const;

  complexValue mean() const;
  imageReal<double> abs() const;
  imageReal<double> real() const;
  imageReal<double> imag() const;
  imageReal<double> angle() const;
  imageComplex conj() const;
  imageComplex flipX() const;
  imageComplex flipY() const;
  imageComplex flipAll() const;

  imageComplex operator+(double s) const;
  imageComplex operator-(double s) const;
  imageComplex operator*(double s) const;
  imageComplex operator/(double s) const;
  imageComplex operator+(const double* c) const;
  imageComplex operator-(const double* c) const;
  imageComplex operator*(const double* c) const;
  imageComplex operator/(const double* c) const;
  imageComplex operator+(const imageComplex& b) const;
  imageComplex operator-(const imageComplex& b) const;
  imageComplex operator*(const imageComplex& b) const;
  imageComplex operator/(const imageComplex& b) const;

  // Division by real values: a zero value (either sign) gives (+infinity, 0)
  // at that pixel only; NaN divides.
  template <typename U>
  imageComplex operator/(const imageReal<U>& d) const {
    checkSameSize(d.shape);
    if (d.data.size != data.size) throw baseException("Error: Two arrays are not of the same shape!");
    arrayComplex values(data.size);
    for (sizeInt k = 0; k < data.size; ++k) {
      const double v = static_cast<double>(d.data.data[k]);
      if (v == 0.0) {
        values.data[k][0] = std::numeric_limits<double>::infinity();
        values.data[k][1] = 0.0;
      } else {
        values.data[k][0] = data.data[k][0] / v;
        values.data[k][1] = data.data[k][1] / v;
      }
    }
    return withData(std::move(values));
  }

  void print() const;

private:
  void checkSameSize(const sizeInt* other) const;
  bool holdsShape() const;
  imageComplex withData(arrayComplex&& values) const;
  imageComplex flipped(bool rowsReversed, bool colsReversed) const;
};
