#pragma once

#include <memory>

#include "core/arrayReal.h"

// One complex value: real part, then imaginary part. Same layout as
// fftw_complex, so spectra move to and from FFTW without conversion.
using complexPair = double[2];

// A single complex value handed out to the caller; array deletion is built in.
using complexValue = std::unique_ptr<double[]>;

complexValue makeComplexValue(double re, double im);

// Growable array of complex values with the capacity rules of arrayReal.
class arrayComplex {
public:
  int32_t minCapacity = arrayMinCapacity;
  capacityInt capacity = arrayMinCapacity;
  sizeInt size = 0;
  std::unique_ptr<complexPair[]> data;

  arrayComplex();
  explicit arrayComplex(sizeInt n);
  arrayComplex(const complexPair* values, sizeInt n);
  arrayComplex(const double* values, sizeInt n);
  arrayComplex(const arrayComplex& a);
  explicit arrayComplex(const arrayComplex* a);
  // Moves leave the source a valid empty array, as arrayReal does.
  arrayComplex(arrayComplex&& a);
  arrayComplex& operator=(const arrayComplex& a);
  arrayComplex& operator=(arrayComplex&& a) noexcept;
  ~arrayComplex() = default;

  arrayComplex copy() const;
  bool empty() const;

  // Unchecked single-element reads; each returns a new pair.
  complexValue get(sizeInt i) const;
  complexValue operator[](sizeInt i) const;

  arrayComplex get(sizeInt i, sizeInt n) const;
  void set(sizeInt i, const arrayComplex& a);
  void set(sizeInt i, const double* c);
  void append(const double* c);
  void append(double re);
  void remove();

  arrayReal<double> abs() const;
  arrayReal<double> angle() const;
  arrayReal<double> real() const;
  arrayReal<double> imag() const;
  arrayComplex conj() const;
  complexValue sum() const;
  complexValue mean() const;
  arrayReal<int32_t> isNotInf() const;
  void print() const;

  arrayComplex operator+(double s) const;
  arrayComplex operator-(double s) const;
  arrayComplex operator*(double s) const;
  arrayComplex operator/(double s) const;
  arrayComplex operator+(const double* c) const;
  arrayComplex operator-(const double* c) const;
  arrayComplex operator*(const double* c) const;
  arrayComplex operator/(const double* c) const;
  arrayComplex operator+(const arrayComplex& b) const;
  arrayComplex operator-(const arrayComplex& b) const;
  arrayComplex operator*(const arrayComplex& b) const;
  arrayComplex operator/(const arrayComplex& b) const;

private:
  void checkSameShape(const arrayComplex& b) const;
};

// Complex array from magnitudes and phases (radians): (m cos p, m sin p).
arrayComplex bind(const arrayReal<double>& magnitudes, const arrayReal<double>& phases);
