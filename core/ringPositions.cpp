#include "core/ringPositions.h"

#include <cmath>
#include <limits>

#include "core/baseException.h"
#include "core/mathConstants.h"

namespace {

// The innermost ring has radius rows/5, which is 0 below 5 rows.
constexpr sizeInt minPolarRows = 5;

// Samples of the ring of radius r: 2 * trunc(pi * r), always even.
sizeInt ringSampleCount(int64_t r) { return 2 * static_cast<sizeInt>(std::trunc(pi * static_cast<double>(r))); }

// The outermost ring reaches the border: a coordinate less than a pixel
// before the first row or column, or past the last, is put on it instead of
// being half zero-padded.
double clampToBorder(double x, sizeInt extent) {
  const double last = static_cast<double>(extent - 1);
  if (x >= -1.0 && x < 0.0) return 0.0;
  if (x > last && x <= static_cast<double>(extent)) return last;
  return x;
}

}  // namespace

ringPositions makeRingPositions(sizeInt rows, sizeInt cols, int32_t rMin, int32_t rMax) {
  // A negative radius has no ring, and a ring too long for the size integer
  // cannot be held.
  if (rMin < 0 || (rMax >= rMin && 2.0 * std::trunc(pi * static_cast<double>(rMax)) >
                                       static_cast<double>(std::numeric_limits<sizeInt>::max())))
    throw baseException("Error: Ring radii are out of range!");
  ringPositions table;
  table.rows = rows;
  table.cols = cols;
  table.rMin = rMin;
  table.rMax = rMax;

  // Integer halves, held in single precision like every centre of the system.
  const double cy = static_cast<float>(rows / 2);
  const double cx = static_cast<float>(cols / 2);

  table.first.push_back(0);
  int64_t samples = 0;
  for (int64_t r = rMin; r <= rMax; ++r) {
    samples += ringSampleCount(r);
    table.first.push_back(static_cast<sizeInt>(samples));
  }
  const size_t count = static_cast<size_t>(samples);
  table.row.resize(count);
  table.col.resize(count);
  table.upperLeft.resize(count);
  table.rowFraction.resize(count);
  table.colFraction.resize(count);

  // Interior samples: both coordinates in [0, last), so the floor is the
  // truncation and all four neighbours are pixels.
  const double lastRow = static_cast<double>(rows - 1);
  const double lastCol = static_cast<double>(cols - 1);
  size_t at = 0;
  for (int64_t r = rMin; r <= rMax; ++r) {
    const sizeInt n = ringSampleCount(r);
    const double step = 2.0 * pi / static_cast<double>(n);
    const double radius = static_cast<double>(r);
    for (sizeInt i = 0; i < n; ++i, ++at) {
      const double theta = static_cast<double>(i) * step;
      const double y = clampToBorder(cy - radius * std::sin(theta), rows);
      const double x = clampToBorder(cx + radius * std::cos(theta), cols);
      table.row[at] = y;
      table.col[at] = x;
      if (y >= 0.0 && x >= 0.0 && y < lastRow && x < lastCol) {
        const int64_t i0 = static_cast<int64_t>(y);
        const int64_t j0 = static_cast<int64_t>(x);
        table.upperLeft[at] = i0 * static_cast<int64_t>(cols) + j0;
        table.rowFraction[at] = y - static_cast<double>(i0);
        table.colFraction[at] = x - static_cast<double>(j0);
      } else {
        table.upperLeft[at] = -1;
        table.rowFraction[at] = 0.0;
        table.colFraction[at] = 0.0;
      }
    }
  }
  return table;
}

ringPositions makeRingPositions(sizeInt rows, sizeInt cols) {
  if (rows < minPolarRows) throw baseException("Error: Polar rings need an image of at least 5 rows!");
  if (rows / 2 > std::numeric_limits<int32_t>::max()) throw baseException("Error: Ring radii are out of range!");
  return makeRingPositions(rows, cols, static_cast<int32_t>(rows / 5), static_cast<int32_t>(rows / 2));
}
