#include "core/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/baseException.h"
#include "core/imageDataCheck.h"
#include "core/mathConstants.h"

namespace {

// Folds x into [0, period] with the result of the repeated single-precision
// steps "while x < 0 add the period, then while x > period subtract it": a
// positive whole multiple of the period ends at the period, a negative one at
// 0. Those steps are exact until the last one while |x| < 2^24 (the period is
// a whole number), so the exact remainder reproduces them; fmod keeps that
// remainder exact and bounds the time for huge positions, where the plain
// steps would round at every turn or never end. A position that is not finite
// has no place in the image and folds to 0.
inline float foldPosition(float x, float period) {
  if (x >= 0.0f && x <= period) return x;
  if (x < 0.0f) {
    if (x >= -period) return x + period;
    if (!std::isfinite(x)) return 0.0f;
    const float rest = static_cast<float>(std::fmod(static_cast<double>(x), static_cast<double>(period)));
    return rest < 0.0f ? rest + period : 0.0f;
  }
  if (x > period) {
    const float once = x - period;
    if (once <= period) return once;
    if (!std::isfinite(x)) return 0.0f;
    const float rest = static_cast<float>(std::fmod(static_cast<double>(x), static_cast<double>(period)));
    return rest == 0.0f ? period : rest;
  }
  return 0.0f;  // NaN
}

// Lower neighbour of a folded position; x >= 0, so truncation is the floor.
// A position on the last row (or column) is interpolated between the last two
// with a fraction of 1. The clamp also covers a period that rounded above
// size - 1 in single precision.
inline int64_t lowerIndex(float x, int64_t size) {
  const int64_t k = static_cast<int64_t>(x);
  return k >= size - 1 ? size - 2 : k;
}

// One source coordinate along a destination row: x(j) = (fromRow + step * j)
// + offset in single precision, rounded at every operation exactly as the
// per-pixel loop computes it.
struct rowLine {
  float fromRow;
  float step;
  float offset;
  float at(int64_t j) const { return (fromRow + step * static_cast<float>(j)) + offset; }
  bool inside(int64_t j, float period) const {
    const float x = at(j);
    return x >= 0.0f && x <= period;
  }
};

// Per-column positions, indices and fractions of one run of a row, reused
// from row to row.
struct runScratch {
  explicit runScratch(int64_t cols)
      : row(static_cast<size_t>(cols)),
        col(static_cast<size_t>(cols)),
        upperRow(static_cast<size_t>(cols)),
        leftCol(static_cast<size_t>(cols)),
        rowFraction(static_cast<size_t>(cols)),
        colFraction(static_cast<size_t>(cols)) {}
  std::vector<float> row;
  std::vector<float> col;
  std::vector<int32_t> upperRow;  // of the upper-left neighbour
  std::vector<int32_t> leftCol;
  std::vector<float> rowFraction;
  std::vector<float> colFraction;
};

// The sampler without its checks, for the per-pixel loops: the image has at
// least two rows and columns and its data holds them all.
template <typename T>
class wrapSampler {
public:
  explicit wrapSampler(const imageReal<T>& image)
      : values(image.data.data.get()),
        rows(image.shape[0]),
        cols(image.shape[1]),
        rowPeriod(static_cast<float>(rows - 1)),
        colPeriod(static_cast<float>(cols - 1)) {}

  float at(float r, float c) const {
    r = foldPosition(r, rowPeriod);
    c = foldPosition(c, colPeriod);
    const int64_t i0 = lowerIndex(r, rows);
    const int64_t j0 = lowerIndex(c, cols);
    return blend(values + i0 * cols + j0, r - static_cast<float>(i0), c - static_cast<float>(j0));
  }

  // Columns first ... end - 1 of one destination row whose source positions
  // all lie inside [0, period] on both axes, where the fold leaves them as
  // they are: the same values as at(), computed in separate passes so that
  // the positions, indices and fractions are vectorised; only the reads of
  // the four neighbours stay one by one.
  void sampleRun(const rowLine& u, const rowLine& v, int64_t first, int64_t end, T* line, runScratch& s) const {
    if (first >= end) return;
    const int32_t n = static_cast<int32_t>(end - first);
    const int32_t start = static_cast<int32_t>(first);
    float* r = s.row.data();
    float* c = s.col.data();
    // The int32 column converts to the same float as the int64 one: columns
    // fit in 32 bits, and int32 conversion vectorises.
    for (int32_t k = 0; k < n; ++k) {
      const float fj = static_cast<float>(start + k);
      r[k] = (u.fromRow + u.step * fj) + u.offset;
      c[k] = (v.fromRow + v.step * fj) + v.offset;
    }
    const int32_t lastRowStart = static_cast<int32_t>(rows - 2);
    const int32_t lastColStart = static_cast<int32_t>(cols - 2);
    float* fr = s.rowFraction.data();
    float* fc = s.colFraction.data();
    int32_t* i0 = s.upperRow.data();
    int32_t* j0 = s.leftCol.data();
    for (int32_t k = 0; k < n; ++k) {
      // Non-negative, so truncation is the floor; the last row and column are
      // interpolated between the last two with a fraction of 1.
      i0[k] = std::min(static_cast<int32_t>(r[k]), lastRowStart);
      j0[k] = std::min(static_cast<int32_t>(c[k]), lastColStart);
      fr[k] = r[k] - static_cast<float>(i0[k]);
      fc[k] = c[k] - static_cast<float>(j0[k]);
    }
    T* to = line + first;
    for (int32_t k = 0; k < n; ++k)
      to[k] = static_cast<T>(blend(values + static_cast<int64_t>(i0[k]) * cols + j0[k], fr[k], fc[k]));
  }

  float rowLimit() const { return rowPeriod; }
  float colLimit() const { return colPeriod; }

private:
  // Bilinear value from the upper-left neighbour and the two fractions, in
  // single precision.
  float blend(const T* top, float fr, float fc) const {
    const T* bottom = top + cols;
    const float p00 = static_cast<float>(top[0]);
    const float p01 = static_cast<float>(top[1]);
    const float p10 = static_cast<float>(bottom[0]);
    const float p11 = static_cast<float>(bottom[1]);
    const float a = (p10 - p00) * fr + p00;
    const float b = (p11 - p01) * fr + p01;
    return (b - a) * fc + a;
  }

  const T* values;
  int64_t rows;
  int64_t cols;
  float rowPeriod;
  float colPeriod;
};

// Every rounding step of rowLine::at is monotonic in j, so the columns whose
// coordinate lies in [0, period] form one run. unfoldedRun returns its first
// column and one past its last (an empty run has first >= end): each end is
// where a monotonic condition turns true, searched from the column where the
// exact line crosses its bound. The caller checks both ends again before
// trusting the run: with infinite or NaN coefficients the steps are not
// monotonic.
struct columnRun {
  int64_t first;
  int64_t end;
};

// The first column in [0, count] at which a condition that is false and then
// true holds (count when it never does), found by stepping from a guess; the
// steps move one way only, so the search ends.
template <typename Condition>
int64_t firstTrue(int64_t count, double guess, Condition holds) {
  int64_t j = 0;
  if (guess >= static_cast<double>(count))
    j = count;
  else if (guess > 0.0)
    j = static_cast<int64_t>(guess);
  while (j > 0 && holds(j - 1)) --j;
  while (j < count && !holds(j)) ++j;
  return j;
}

// Where the line (fromRow + step j) + offset, taken exactly, reaches x.
double crossing(const rowLine& line, float x) {
  return (static_cast<double>(x) - static_cast<double>(line.fromRow) - static_cast<double>(line.offset)) /
         static_cast<double>(line.step);
}

columnRun unfoldedRun(const rowLine& line, float period, int64_t count) {
  if (line.step == 0.0f) {
    const bool inside = line.inside(0, period);
    return {0, inside ? count : 0};
  }
  if (line.step > 0.0f) {
    const int64_t first = firstTrue(count, crossing(line, 0.0f), [&](int64_t j) { return line.at(j) >= 0.0f; });
    const int64_t end = firstTrue(count, crossing(line, period), [&](int64_t j) { return line.at(j) > period; });
    return {first, end};
  }
  const int64_t first = firstTrue(count, crossing(line, period), [&](int64_t j) { return line.at(j) <= period; });
  const int64_t end = firstTrue(count, crossing(line, 0.0f), [&](int64_t j) { return line.at(j) < 0.0f; });
  return {first, end};
}

// An image of the same shape whose values are left unset, for results whose
// every pixel is written: zero-filling them first would be wasted. The image
// has passed checkSampled, so rows * cols fits its data and the size integer.
template <typename T>
imageReal<T> unfilledLike(const imageReal<T>& image) {
  const sizeInt values = image.shape[0] * image.shape[1];
  imageReal<T> result;
  result.shape[0] = image.shape[0];
  result.shape[1] = image.shape[1];
  result.data.capacity = arrayCapacityFor(values);
  result.data.data = allocateValues<T>(static_cast<int64_t>(result.data.capacity));
  result.data.size = values;
  return result;
}

// False for an empty image (nothing to sample); refuses images whose period
// would be 0 and images whose data does not hold their shape.
template <typename T>
bool checkSampled(const imageReal<T>& image) {
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  if (rows == 0 || cols == 0) return false;
  if (rows < 2 || cols < 2) throw baseException("Error: Image should have at least two rows and two columns!");
  if (!dataHoldsShape(image)) throw baseException("Error: Data and shape are not matched!");
  return true;
}

}  // namespace

template <typename T>
T interBiLinear2Loop(const imageReal<T>& image, float row, float col) {
  if (!checkSampled(image)) throw baseException("Error: Image should have at least two rows and two columns!");
  return static_cast<T>(wrapSampler<T>(image).at(row, col));
}

template <typename T>
imageReal<T> warp(const imageReal<T>& image, const float m[3][3]) {
  const bool sampled = checkSampled(image);
  const float a = m[0][0];
  const float b = m[0][1];
  const float tr = m[0][2];
  const float d = m[1][0];
  const float e = m[1][1];
  const float tc = m[1][2];
  const float det = a * e - b * d;
  if (det == 0.0f) throw baseException("Error: Transform is not invertible!");
  if (!sampled) return imageReal<T>(image.shape);
  imageReal<T> result = unfilledLike(image);

  // The inverse map, once per call: destination (i, j) reads source (u, v).
  const float uRow = e / det;
  const float uCol = -b / det;
  const float uOffset = (b * tc - e * tr) / det;
  const float vRow = -d / det;
  const float vCol = a / det;
  const float vOffset = (d * tr - a * tc) / det;

  const wrapSampler<T> sampler(image);
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  T* out = result.data.data.get();
  runScratch scratch(cols);
  constexpr int64_t exactFloatIntegers = int64_t{1} << 24;
  const bool runsFit = rows < exactFloatIntegers && cols < exactFloatIntegers;
  for (int64_t i = 0; i < rows; ++i) {
    const float fi = static_cast<float>(i);
    const rowLine u{uRow * fi, uCol, uOffset};
    const rowLine v{vRow * fi, vCol, vOffset};
    T* line = out + i * cols;
    // Most of a row reads inside the image: that run skips the folding.
    const columnRun uRun = unfoldedRun(u, sampler.rowLimit(), cols);
    const columnRun vRun = unfoldedRun(v, sampler.colLimit(), cols);
    int64_t first = std::max(uRun.first, vRun.first);
    int64_t end = std::min(uRun.end, vRun.end);
    // Positions are then exact in single precision and their indices fit 32
    // bits, which the vectorised passes rely on.
    if (!runsFit || first >= end || !u.inside(first, sampler.rowLimit()) || !u.inside(end - 1, sampler.rowLimit()) ||
        !v.inside(first, sampler.colLimit()) || !v.inside(end - 1, sampler.colLimit())) {
      first = 0;
      end = 0;
    }
    for (int64_t j = 0; j < first; ++j) line[j] = static_cast<T>(sampler.at(u.at(j), v.at(j)));
    sampler.sampleRun(u, v, first, end, line, scratch);
    for (int64_t j = std::max(first, end); j < cols; ++j) line[j] = static_cast<T>(sampler.at(u.at(j), v.at(j)));
  }
  return result;
}

template <typename T>
imageReal<T> rotate(const imageReal<T>& image, float deg) {
  // The angle is negated because the map below runs with row 0 at the top:
  // turning the display counter-clockwise is a clockwise turn in (row, col).
  float t = -deg / 360.0f;
  t = t * 2.0f;
  t = static_cast<float>(static_cast<double>(t) * pi);
  const float cs = std::cos(t);
  const float sn = std::sin(t);
  const float r2 = static_cast<float>(image.shape[0] / 2);
  const float c2 = static_cast<float>(image.shape[1] / 2);
  const float m[3][3] = {{cs, sn, (r2 - r2 * cs) - c2 * sn}, {-sn, cs, (c2 - c2 * cs) + r2 * sn}, {0.0f, 0.0f, 1.0f}};
  return warp(image, m);
}

template <typename T>
imageReal<T> shift(const imageReal<T>& image, float a, float b) {
  const float m[3][3] = {{1.0f, 0.0f, a}, {0.0f, 1.0f, b}, {0.0f, 0.0f, 1.0f}};
  return warp(image, m);
}

template <typename T>
imageReal<T> polarBack(const imageReal<T>& image, bool logRadius) {
  imageReal<T> result(image.shape);
  if (!checkSampled(image)) return result;
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  const float r2 = static_cast<float>(rows / 2);
  const float c2 = static_cast<float>(cols / 2);
  const float rMax = static_cast<float>(std::sqrt(static_cast<double>(r2) * r2 + static_cast<double>(c2) * c2));
  const float logMax = std::log(rMax);

  // The radii are the same on every row. The log radius multiplies by j before
  // dividing by cols, the linear one divides first: each rounds in its own order.
  std::vector<float> radius(static_cast<size_t>(cols));
  for (int64_t j = 0; j < cols; ++j) {
    const float fj = static_cast<float>(j);
    const float fcols = static_cast<float>(cols);
    radius[static_cast<size_t>(j)] = logRadius ? std::exp(logMax * fj / fcols) : fj / fcols * rMax;
  }

  const wrapSampler<T> sampler(image);
  T* out = result.data.data.get();
  for (int64_t i = 0; i < rows; ++i) {
    const float fraction = static_cast<float>(i) / static_cast<float>(rows);
    const double theta = 2.0 * pi * static_cast<double>(fraction);
    const double sn = std::sin(theta);
    const double cs = std::cos(theta);
    T* line = out + i * cols;
    for (int64_t j = 0; j < cols; ++j) {
      const double rho = radius[static_cast<size_t>(j)];
      // Row 0 is at the top, so a growing angle moves up: the row offset is subtracted.
      const float r = static_cast<float>(static_cast<double>(r2) - rho * sn);
      const float c = static_cast<float>(static_cast<double>(c2) + rho * cs);
      line[j] = static_cast<T>(sampler.at(r, c));
    }
  }
  return result;
}

template float interBiLinear2Loop<float>(const imageReal<float>&, float, float);
template double interBiLinear2Loop<double>(const imageReal<double>&, float, float);
template imageReal<float> warp<float>(const imageReal<float>&, const float[3][3]);
template imageReal<float> rotate<float>(const imageReal<float>&, float);
template imageReal<float> shift<float>(const imageReal<float>&, float, float);
template imageReal<float> polarBack<float>(const imageReal<float>&, bool);
template imageReal<double> polarBack<double>(const imageReal<double>&, bool);
