#include "core/complexButterworth.h"

#include <cmath>

#include "core/complexDataCheck.h"

namespace {

// The distance from the centre. The differences are exact in 64 bits and the
// squares are summed in double, which is exact (and so equal to 32-bit integer
// arithmetic) whenever that arithmetic would not overflow; a far centre gives
// the nearest distance instead of a wrapped one.
inline double distance(int64_t i, int64_t j, const int32_t* centre) {
  const double di = static_cast<double>(i - centre[0]);
  const double dj = static_cast<double>(j - centre[1]);
  return std::sqrt(di * di + dj * dj);
}

imageComplex weighted(const imageComplex& image, const int32_t* centre, float d0, int32_t n, bool highPass) {
  checkComplexDataHoldsShape(image);
  imageComplex result(image.shape);
  const double cutoff = d0;
  const double power = n;
  const sizeInt rows = image.shape[0];
  const sizeInt cols = image.shape[1];
  for (sizeInt i = 0; i < rows; ++i) {
    for (sizeInt j = 0; j < cols; ++j) {
      const double d = distance(i, j, centre);
      if (highPass && d == 0.0) continue;  // the result holds (0, 0) there already
      const double q = 1.0 + std::pow(highPass ? cutoff / d : d / cutoff, power);
      const sizeInt k = i * cols + j;
      result.data.data[k][0] = image.data.data[k][0] / q;
      result.data.data[k][1] = image.data.data[k][1] / q;
    }
  }
  return result;
}

}  // namespace

imageComplex butterworthLow(const imageComplex& image, const int32_t* centre, float d0, int32_t n) {
  return weighted(image, centre, d0, n, false);
}

imageComplex butterworthHigh(const imageComplex& image, const int32_t* centre, float d0, int32_t n) {
  return weighted(image, centre, d0, n, true);
}
