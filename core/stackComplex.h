#pragma once

#include <cstdint>
#include <utility>

#include "core/arrayComplex.h"
#include "core/imageComplex.h"
#include "core/sizeInt.h"

// Stack of complex images of one shape, laid out like stackReal: value
// (i, j, k) lies at data.data[(i * rows + j) * cols + k].
class stackComplex {
public:
  sizeInt shape[3] = {0, 0, 0};  // count, rows, cols
  arrayComplex data;

  stackComplex() = default;

  // A moved-from stackComplex is empty: shape zero, data a valid empty array.
  stackComplex(const stackComplex&) = default;
  stackComplex(stackComplex&& o) : shape{o.shape[0], o.shape[1], o.shape[2]}, data(std::move(o.data)) {
    o.shape[0] = 0;
    o.shape[1] = 0;
    o.shape[2] = 0;
  }
  stackComplex& operator=(const stackComplex&) = default;
  stackComplex& operator=(stackComplex&& o) noexcept {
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
  // dims points at three size integers: count, rows, cols. All values 0 + 0i.
  explicit stackComplex(const sizeInt* dims);
  stackComplex(sizeInt count, sizeInt rows, sizeInt cols);

  sizeInt count() const { return shape[0]; }
  sizeInt rows() const { return shape[1]; }
  sizeInt cols() const { return shape[2]; }

  // A new pair the caller owns. Positions outside the data are refused.
  complexValue get(sizeInt i, sizeInt j, sizeInt k) const;
  void set(sizeInt i, sizeInt j, sizeInt k, const double* c);
  imageComplex pieceGet(sizeInt i) const;
  // The image's values go to position i * rows * cols on; its rows and cols
  // are not compared with the stack's.
  void pieceSet(sizeInt i, const imageComplex& image);
  complexValue mean() const;
  bool empty() const;
  // Appending grows the buffer to exactly the new size, no spare room.
  void append(const imageComplex& image);
  void remove();
};

// A stack of count 1 holding the image.
stackComplex image2Stack(const imageComplex& image);
// A stack of the n images in array order; with n = 0 the array is not read and
// the stack is (0, 0, 0).
stackComplex image2Stack(const imageComplex* images, int32_t n);
