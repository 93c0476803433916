/*
 * Implements a growable array of complex values held as real/imaginary pairs, with element access,
 * slicing, growth and shrinking, and elementwise arithmetic against a real scalar, a single
 * complex value (two doubles) or another array of the same size. Every arithmetic operator returns
 * a new array sized like this one and leaves both operands unchanged. Construction from a count
 * takes its capacity from arrayCapacityFor, while append grows one slot at a time once full and
 * remove can shrink the buffer. Division writes +infinity for a zero divisor, which isNotInf then
 * reports through the real part.
 */
#include "core/arrayComplex.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <utility>

namespace {

// Marker the division operators write for a zero divisor; isNotInf reports it as 0 through the
// real part.
constexpr double infinity = std::numeric_limits<double>::infinity();

void copyPairs(const complexPair* from, sizeInt n, complexPair* to) {
  for (sizeInt k = 0; k < n; ++k) {
    to[k][0] = from[k][0];
    to[k][1] = from[k][1];
  }
}

}  // namespace

complexValue makeComplexValue(double re, double im) {
  complexValue value(new double[2]);
  value[0] = re;
  value[1] = im;
  return value;
}

arrayComplex::arrayComplex() : data(allocateValues<complexPair>(arrayMinCapacity)) {}

// capacity is declared before data in the class, so it is already set when allocateValues reads it
// here; reordering those fields would allocate from an unset capacity. Only the first n pairs are
// zeroed.
arrayComplex::arrayComplex(sizeInt n)
    : capacity(arrayCapacityFor(n)), size(n), data(allocateValues<complexPair>(capacity)) {
  for (sizeInt k = 0; k < n; ++k) data[k][0] = data[k][1] = 0.0;
}

arrayComplex::arrayComplex(const complexPair* values, sizeInt n)
    : capacity(arrayCapacityFor(n)), size(n), data(allocateValues<complexPair>(capacity)) {
  copyPairs(values, n, data.get());
}

arrayComplex::arrayComplex(const double* values, sizeInt n)
    : capacity(arrayCapacityFor(n)), size(n), data(allocateValues<complexPair>(capacity)) {
  for (sizeInt k = 0; k < n; ++k) {
    data[k][0] = values[2 * k];
    data[k][1] = values[2 * k + 1];
  }
}

// The copy keeps the source's capacity rather than arrayCapacityFor(size), and copies only the
// pairs in use.
arrayComplex::arrayComplex(const arrayComplex& a)
    : capacity(a.capacity), size(a.size), data(allocateValues<complexPair>(a.capacity)) {
  copyPairs(a.data.get(), a.size, data.get());
}

arrayComplex::arrayComplex(const arrayComplex* a) : arrayComplex(*a) {}

arrayComplex& arrayComplex::operator=(const arrayComplex& a) {
  if (this == &a) return *this;
  // Equal sizes reuse the current buffer and keep this capacity, so afterwards capacity can differ
  // from a.capacity; only a size change reallocates.
  if (size != a.size) {
    data = allocateValues<complexPair>(a.capacity);
    capacity = a.capacity;
    size = a.size;
  }
  copyPairs(a.data.get(), a.size, data.get());
  return *this;
}

// Starts with a fresh minimal buffer and swaps it into the source, so the source is left empty but
// still owns storage of arrayMinCapacity.
arrayComplex::arrayComplex(arrayComplex&& a) : data(allocateValues<complexPair>(arrayMinCapacity)) {
  data.swap(a.data);
  capacity = a.capacity;
  size = a.size;
  a.capacity = arrayMinCapacity;
  a.size = 0;
}

arrayComplex& arrayComplex::operator=(arrayComplex&& a) noexcept {
  if (this == &a) return *this;
  // Equal sizes copy the values and leave the source its own buffer; otherwise buffers and
  // capacities are exchanged, so the source receives this array's old storage. Either way the
  // source ends with size 0.
  if (size == a.size) {
    copyPairs(a.data.get(), a.size, data.get());
  } else {
    data.swap(a.data);
    std::swap(capacity, a.capacity);
    size = a.size;
  }
  a.size = 0;
  return *this;
}

arrayComplex arrayComplex::copy() const { return arrayComplex(*this); }

bool arrayComplex::empty() const { return size == 0; }

complexValue arrayComplex::get(sizeInt i) const { return makeComplexValue(data[i][0], data[i][1]); }

complexValue arrayComplex::operator[](sizeInt i) const { return get(i); }

// Returns a new array of the n pairs starting at i, with its own capacity from
// arrayCapacityFor(n); throws when arrayRangeFits rejects i and n against size.
arrayComplex arrayComplex::get(sizeInt i, sizeInt n) const {
  if (!arrayRangeFits(i, n, size)) throw baseException("Error: Index out of range!");
  return arrayComplex(data.get() + i, n);
}

void arrayComplex::set(sizeInt i, const arrayComplex& a) {
  if (!arrayRangeFits(i, a.size, size)) throw baseException("Error: Index out of range!");
  copyPairs(a.data.get(), a.size, data.get() + i);
}

void arrayComplex::set(sizeInt i, const double* c) {
  if (i < 0 || i >= size) throw baseException("Error: Index out of range!");
  data[i][0] = c[0];
  data[i][1] = c[1];
}

void arrayComplex::append(const double* c) {
  // Both components are read before any reallocation, so c may point into this array's own data.
  const double re = c[0];
  const double im = c[1];
  if (static_cast<uint64_t>(size) < static_cast<uint64_t>(capacity)) {
    data[size][0] = re;
    data[size][1] = im;
    ++size;
    return;
  }
  // Full: the new buffer holds exactly size + 1 pairs, so capacity grows by one and each later
  // append copies every pair again.
  std::unique_ptr<complexPair[]> grown = allocateValues<complexPair>(static_cast<int64_t>(size) + 1);
  copyPairs(data.get(), size, grown.get());
  grown[size][0] = re;
  grown[size][1] = im;
  data = std::move(grown);
  ++capacity;
  ++size;
}

void arrayComplex::append(double re) {
  const double value[2] = {re, 0.0};
  append(value);
}

void arrayComplex::remove() {
  if (size == 0) throw baseException("Error: Array is empty!");
  // Arrays at or below minCapacity only lower size and keep their buffer; larger ones reallocate
  // to arrayCapacityFor(size - 1) and copy the kept pairs on each removal.
  if (size > minCapacity) {
    const sizeInt kept = size - 1;
    const capacityInt newCapacity = arrayCapacityFor(kept);
    std::unique_ptr<complexPair[]> shrunk = allocateValues<complexPair>(static_cast<int64_t>(newCapacity));
    copyPairs(data.get(), kept, shrunk.get());
    data = std::move(shrunk);
    capacity = newCapacity;
  }
  --size;
}

arrayReal<double> arrayComplex::abs() const {
  arrayReal<double> result(size);
  // Direct square root, not hypot: the rounding of the unscaled form is the one used.
  for (sizeInt k = 0; k < size; ++k) result.data[k] = std::sqrt(data[k][0] * data[k][0] + data[k][1] * data[k][1]);
  return result;
}

// Phases come from atan2(im, re), so they lie in [-pi, pi].
arrayReal<double> arrayComplex::angle() const {
  arrayReal<double> result(size);
  for (sizeInt k = 0; k < size; ++k) result.data[k] = std::atan2(data[k][1], data[k][0]);
  return result;
}

arrayReal<double> arrayComplex::real() const {
  arrayReal<double> result(size);
  for (sizeInt k = 0; k < size; ++k) result.data[k] = data[k][0];
  return result;
}

arrayReal<double> arrayComplex::imag() const {
  arrayReal<double> result(size);
  for (sizeInt k = 0; k < size; ++k) result.data[k] = data[k][1];
  return result;
}

arrayComplex arrayComplex::conj() const {
  arrayComplex result(size);
  for (sizeInt k = 0; k < size; ++k) {
    result.data[k][0] = data[k][0];
    result.data[k][1] = -data[k][1];
  }
  return result;
}

complexValue arrayComplex::sum() const {
  double re = 0.0;
  double im = 0.0;
  for (sizeInt k = 0; k < size; ++k) {
    re += data[k][0];
    im += data[k][1];
  }
  return makeComplexValue(re, im);
}

complexValue arrayComplex::mean() const {
  double re = 0.0;
  double im = 0.0;
  // Each component is divided before it is added.
  const double n = static_cast<double>(size);
  // An empty array has n = 0 but never enters the loop, so its mean is 0 + 0i.
  for (sizeInt k = 0; k < size; ++k) {
    re += data[k][0] / n;
    im += data[k][1] / n;
  }
  return makeComplexValue(re, im);
}

arrayReal<int32_t> arrayComplex::isNotInf() const {
  arrayReal<int32_t> result(size);
  // Only the real part is tested, and only for +infinity, the marker the division operators write;
  // -infinity, NaN and infinite imaginary parts give 1.
  for (sizeInt k = 0; k < size; ++k) result.data[k] = data[k][0] > std::numeric_limits<double>::max() ? 0 : 1;
  return result;
}

// Prints each value as re+imi; a negative imaginary part brings its own minus sign, so no + is
// written before it.
void arrayComplex::print() const {
  std::cout << "c\t";
  for (sizeInt k = 0; k < size; ++k) {
    std::cout << data[k][0];
    if (data[k][1] >= 0) std::cout << "+";
    std::cout << data[k][1] << "i ";
  }
  std::cout << std::endl;
}

arrayComplex arrayComplex::operator+(double s) const {
  arrayComplex result(size);
  for (sizeInt k = 0; k < size; ++k) {
    result.data[k][0] = data[k][0] + s;
    result.data[k][1] = data[k][1];
  }
  return result;
}

arrayComplex arrayComplex::operator-(double s) const {
  arrayComplex result(size);
  for (sizeInt k = 0; k < size; ++k) {
    result.data[k][0] = data[k][0] - s;
    result.data[k][1] = data[k][1];
  }
  return result;
}

arrayComplex arrayComplex::operator*(double s) const {
  arrayComplex result(size);
  for (sizeInt k = 0; k < size; ++k) {
    result.data[k][0] = data[k][0] * s;
    result.data[k][1] = data[k][1] * s;
  }
  return result;
}

// A zero divisor (either sign) turns every component into +infinity; NaN divides.
arrayComplex arrayComplex::operator/(double s) const {
  arrayComplex result(size);
  if (s == 0.0) {
    for (sizeInt k = 0; k < size; ++k) result.data[k][0] = result.data[k][1] = infinity;
    return result;
  }
  for (sizeInt k = 0; k < size; ++k) {
    result.data[k][0] = data[k][0] / s;
    result.data[k][1] = data[k][1] / s;
  }
  return result;
}

arrayComplex arrayComplex::operator+(const double* c) const {
  arrayComplex result(size);
  for (sizeInt k = 0; k < size; ++k) {
    result.data[k][0] = data[k][0] + c[0];
    result.data[k][1] = data[k][1] + c[1];
  }
  return result;
}

arrayComplex arrayComplex::operator-(const double* c) const {
  arrayComplex result(size);
  for (sizeInt k = 0; k < size; ++k) {
    result.data[k][0] = data[k][0] - c[0];
    result.data[k][1] = data[k][1] - c[1];
  }
  return result;
}

// Full complex product with c[0] + i c[1]; for example (1 + 2i)(3 + 4i) gives (3 - 8) + (4 + 6)i =
// -5 + 10i.
arrayComplex arrayComplex::operator*(const double* c) const {
  arrayComplex result(size);
  for (sizeInt k = 0; k < size; ++k) {
    const double re = data[k][0];
    const double im = data[k][1];
    result.data[k][0] = re * c[0] - im * c[1];
    result.data[k][1] = re * c[1] + im * c[0];
  }
  return result;
}

// x * conj(c) first, then every component divided by |c|^2 by the scalar rule.
arrayComplex arrayComplex::operator/(const double* c) const {
  // Worked case: (1 + 2i)/(3 + 4i) gives the product (1*3 + 2*4, 2*3 - 1*4) = (11, 2), divided by
  // 25 to 0.44 + 0.08i. With c = 0 every component becomes +infinity, unlike the array division,
  // which writes (+infinity, 0).
  arrayComplex product(size);
  for (sizeInt k = 0; k < size; ++k) {
    const double re = data[k][0];
    const double im = data[k][1];
    product.data[k][0] = re * c[0] + im * c[1];
    product.data[k][1] = im * c[0] - re * c[1];
  }
  return product / (c[0] * c[0] + c[1] * c[1]);
}

// Shape means size alone; the operands' capacities may differ.
void arrayComplex::checkSameShape(const arrayComplex& b) const {
  if (b.size != size) throw baseException("Error: Two arrays are not of the same shape!");
}

arrayComplex arrayComplex::operator+(const arrayComplex& b) const {
  checkSameShape(b);
  arrayComplex result(size);
  for (sizeInt k = 0; k < size; ++k) {
    result.data[k][0] = data[k][0] + b.data[k][0];
    result.data[k][1] = data[k][1] + b.data[k][1];
  }
  return result;
}

arrayComplex arrayComplex::operator-(const arrayComplex& b) const {
  checkSameShape(b);
  arrayComplex result(size);
  for (sizeInt k = 0; k < size; ++k) {
    result.data[k][0] = data[k][0] - b.data[k][0];
    result.data[k][1] = data[k][1] - b.data[k][1];
  }
  return result;
}

arrayComplex arrayComplex::operator*(const arrayComplex& b) const {
  checkSameShape(b);
  arrayComplex result(size);
  for (sizeInt k = 0; k < size; ++k) {
    const double xr = data[k][0], xi = data[k][1];
    const double yr = b.data[k][0], yi = b.data[k][1];
    result.data[k][0] = xr * yr - xi * yi;
    result.data[k][1] = xr * yi + xi * yr;
  }
  return result;
}

// A zero element of b gives (+infinity, 0) for that element only; a NaN
// modulus counts as not zero.
arrayComplex arrayComplex::operator/(const arrayComplex& b) const {
  // For x = 1 + 2i and y = 3 + 4i, q = 25 and the element becomes (3*1 + 4*2)/25 + (2*3 - 1*4)/25
  // i = 0.44 + 0.08i, matching the single-value division.
  checkSameShape(b);
  arrayComplex result(size);
  for (sizeInt k = 0; k < size; ++k) {
    const double xr = data[k][0], xi = data[k][1];
    const double yr = b.data[k][0], yi = b.data[k][1];
    const double q = yr * yr + yi * yi;
    if (q == 0.0) {
      result.data[k][0] = infinity;
      result.data[k][1] = 0.0;
    } else {
      result.data[k][0] = (yr * xr + yi * xi) / q;
      result.data[k][1] = (xi * yr - xr * yi) / q;
    }
  }
  return result;
}

// Phases beyond magnitudes.size are ignored; the result has one element per magnitude, so empty
// magnitudes give an empty array.
arrayComplex bind(const arrayReal<double>& magnitudes, const arrayReal<double>& phases) {
  // Fewer phases than magnitudes would read past the phases: refuse it.
  if (phases.size < magnitudes.size) throw baseException("Error: Two arrays are not of the same shape!");
  arrayComplex result(magnitudes.size);
  for (sizeInt k = 0; k < magnitudes.size; ++k) {
    const double m = magnitudes.data[k];
    const double p = phases.data[k];
    result.data[k][0] = m * std::cos(p);
    result.data[k][1] = m * std::sin(p);
  }
  return result;
}
