#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "core/arrayComplex.h"
#include "core/imageComplex.h"

using complexPixel = std::pair<double, double>;

inline imageComplex complexImageFrom(sizeInt rows, sizeInt cols,
                                     const std::function<complexPixel(sizeInt, sizeInt)>& value) {
  imageComplex image(rows, cols);
  for (sizeInt i = 0; i < rows; ++i)
    for (sizeInt j = 0; j < cols; ++j) {
      const complexPixel v = value(i, j);
      image.data.data[i * cols + j][0] = v.first;
      image.data.data[i * cols + j][1] = v.second;
    }
  return image;
}

// Small whole numbers, distinct per pixel in the real part, never 0 + 0i:
// means of two, four or eight of them are exact.
inline complexPixel codedPixel(sizeInt i, sizeInt j) {
  return {static_cast<double>(100 * i + j + 1), static_cast<double>(i - 3 * j)};
}

inline imageComplex codedComplexImage(sizeInt rows, sizeInt cols) { return complexImageFrom(rows, cols, codedPixel); }

inline complexPixel pixelOf(const imageComplex& image, sizeInt i, sizeInt j) {
  const complexPair& v = image.data.data[i * image.shape[1] + j];
  return {v[0], v[1]};
}

inline complexPixel pairOf(const complexValue& v) { return {v[0], v[1]}; }

// An image whose data holds fewer values than its shape: only hand-made
// images are like this.
inline imageComplex complexShortOfData(sizeInt rows, sizeInt cols) {
  imageComplex image(rows, cols);
  image.data = arrayComplex(rows * cols - 1);
  return image;
}
