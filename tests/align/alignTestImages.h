#pragma once

#include <cmath>
#include <cstdint>

#include "core/imageReal.h"

// Small synthetic particles for the alignment tests: a few anisotropic
// Gaussian blobs at positions without any symmetry, on a zero background, so
// that rotation and shift are both well defined.
inline imageReal<float> blobImage(sizeInt rows, sizeInt cols) {
  struct blob {
    double row, col, sigmaRow, sigmaCol, height;
  };
  // Positions as fractions of the side, measured from the centre.
  const blob blobs[] = {
      {-0.18, -0.05, 0.06, 0.03, 3.0},
      {0.02, 0.16, 0.04, 0.08, 2.0},
      {0.15, -0.12, 0.05, 0.05, 1.5},
      {-0.05, 0.02, 0.03, 0.03, 2.5},
  };
  imageReal<float> image(rows, cols);
  for (sizeInt i = 0; i < rows; ++i) {
    for (sizeInt j = 0; j < cols; ++j) {
      double v = 0.0;
      for (const blob& b : blobs) {
        const double dr = (static_cast<double>(i) - rows / 2) / rows - b.row;
        const double dc = (static_cast<double>(j) - cols / 2) / cols - b.col;
        v += b.height * std::exp(-0.5 * (dr * dr / (b.sigmaRow * b.sigmaRow) + dc * dc / (b.sigmaCol * b.sigmaCol)));
      }
      image.data.data[i * cols + j] = static_cast<float>(v);
    }
  }
  return image;
}

// Distinct values without any symmetry (a small integer hash), for exact
// correlation peaks.
inline imageReal<float> distinctImage(sizeInt rows, sizeInt cols) {
  imageReal<float> image(rows, cols);
  for (sizeInt k = 0; k < rows * cols; ++k) image.data.data[k] = static_cast<float>((k * 37 + 11) % 101);
  return image;
}

// The circular shift y(i, j) = x((i - down) mod rows, (j - right) mod cols):
// the content moved `down` rows down and `right` columns right.
inline imageReal<float> circularShift(const imageReal<float>& x, sizeInt down, sizeInt right) {
  const sizeInt rows = x.shape[0];
  const sizeInt cols = x.shape[1];
  imageReal<float> y(rows, cols);
  for (sizeInt i = 0; i < rows; ++i)
    for (sizeInt j = 0; j < cols; ++j) {
      const sizeInt si = ((i - down) % rows + rows) % rows;
      const sizeInt sj = ((j - right) % cols + cols) % cols;
      y.data.data[i * cols + j] = x.data.data[si * cols + sj];
    }
  return y;
}

inline imageReal<float> constantImage(sizeInt rows, sizeInt cols, float value) {
  imageReal<float> image(rows, cols);
  for (sizeInt k = 0; k < rows * cols; ++k) image.data.data[k] = value;
  return image;
}

// Sum of squared pixel differences, for "closer than" checks.
inline double squaredDistance(const imageReal<float>& a, const imageReal<float>& b) {
  double sum = 0.0;
  for (sizeInt k = 0; k < a.data.size; ++k) {
    const double d = a.data.data[k] - b.data.data[k];
    sum += d * d;
  }
  return sum;
}
