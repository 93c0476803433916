#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/matrix.h"

// Homogeneous plane transform: a matrix that is always 3 x 3. Made from an
// angle of deg degrees and integers a and b, with t = deg / 360 * 2 * pi, it
// holds the rows (cos t, sin t, a), (-sin t, cos t, b), (0, 0, 1).
//
// Public derivation: every member of matrix serves a transform, and those that
// reshape (removeRow, the product, ...) return plain matrices, so a
// transform itself stays 3 x 3.
class matrixTransform : public matrix {
public:
  matrixTransform(double deg, int32_t a, int32_t b);
  explicit matrixTransform(const std::initializer_list<double>& values);
  explicit matrixTransform(const matrix& m);
};
