#include "core/fft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "core/baseException.h"

// Spectra move between our containers and FFTW's buffers as plain memory.
static_assert(sizeof(complexPair) == sizeof(fftw_complex), "complexPair must match fftw_complex");
static_assert(alignof(complexPair) == alignof(fftw_complex), "complexPair must match fftw_complex");
static_assert(std::is_same_v<std::remove_extent_t<complexPair>, double> && std::extent_v<complexPair> == 2,
              "complexPair must be two doubles, real part first");

namespace {

struct fftwFree {
  void operator()(void* p) const { fftw_free(p); }
};

struct planDestroy {
  void operator()(fftw_plan p) const { fftw_destroy_plan(p); }
};

using realBuffer = std::unique_ptr<double[], fftwFree>;
using complexBuffer = std::unique_ptr<fftw_complex[], fftwFree>;
using planOwner = std::unique_ptr<std::remove_pointer_t<fftw_plan>, planDestroy>;

constexpr int64_t maxTransformValues = std::numeric_limits<int32_t>::max();

[[noreturn]] void outOfMemory() { throw baseException("Error: Insufficient available memory for FFT!"); }

realBuffer allocateReal(int32_t count) {
  return realBuffer(static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<size_t>(count))));
}

complexBuffer allocateComplex(int32_t count) {
  return complexBuffer(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<size_t>(count))));
}

template <typename A, typename B>
void requireBuffers(const A& in, const B& out) {
  if (!in || !out) outOfMemory();
}

planOwner requirePlan(fftw_plan plan) {
  if (plan == nullptr) outOfMemory();
  return planOwner(plan);
}

// FFTW takes int lengths; a length of 0 has no transform, and anything that
// would not fit is refused instead of being truncated to its low bits.
int32_t checkedCount(int64_t count) {
  if (count < 1) throw baseException("Error: Size of FFT should be positive!");
  if (count > maxTransformValues) throw baseException("Error: Size of FFT is too large!");
  return static_cast<int32_t>(count);
}

struct gridSize {
  int32_t rows;
  int32_t cols;
  int32_t count;
};

gridSize checkedGrid(int64_t rows, int64_t cols) {
  const int32_t r = checkedCount(rows);
  const int32_t c = checkedCount(cols);
  return {r, c, checkedCount(static_cast<int64_t>(r) * c)};
}

void scaleValue(const double& from, double& to, double factor) { to = from * factor; }
void scaleValue(const fftw_complex& from, complexPair& to, double factor) {
  to[0] = from[0] * factor;
  to[1] = from[1] * factor;
}
void divideValue(const double& from, double& to, double divisor) { to = from / divisor; }
void divideValue(const fftw_complex& from, complexPair& to, double divisor) {
  to[0] = from[0] / divisor;
  to[1] = from[1] / divisor;
}

// An image whose data disagrees with its shape would make the copies below
// read past its values.
void checkImageData(const sizeInt* shape, sizeInt dataSize) {
  if (static_cast<int64_t>(shape[0]) * static_cast<int64_t>(shape[1]) != static_cast<int64_t>(dataSize))
    throw baseException("Error: Data and shape are not matched!");
}

gridSize checkedImageGrid(const sizeInt* shape, sizeInt dataSize) {
  const gridSize grid = checkedGrid(shape[0], shape[1]);
  checkImageData(shape, dataSize);
  return grid;
}

void requireEvenHalfLength(int32_t n) {
  if (n % 2 != 0) throw baseException("Error: Length of half-spectrum FFT should be even!");
}

// FFTW's real-input layout: n/2 + 1 values per row. For even n this is the
// half length ceil(n/2) + 1 of the half spectra; for odd n it is what FFTW
// writes and reads, which keeps the full transforms exact.
int32_t fftwHalf(int32_t n) { return n / 2 + 1; }

// Copies `count` values out of a transform buffer, each divided by the number
// of samples as the containers divide by a real number (samples = 1: plain
// copy). When that number is a power of two its reciprocal is exact, and
// x * (1/n) rounds exactly as x / n does (both are the exact quotient rounded
// once), at a fraction of the cost. One pass: the result is written only here.
template <typename E, typename V>
void copyOut(const E* from, V* to, int64_t count, int32_t samples) {
  if (samples == 1) {
    std::memcpy(to, from, sizeof(E) * static_cast<size_t>(count));
    return;
  }
  const double divisor = static_cast<double>(samples);
  if ((samples & (samples - 1)) == 0) {
    const double reciprocal = 1.0 / divisor;
    for (int64_t k = 0; k < count; ++k) scaleValue(from[k], to[k], reciprocal);
  } else {
    for (int64_t k = 0; k < count; ++k) divideValue(from[k], to[k], divisor);
  }
}

// Containers of `count` values sized as their own constructors size them, but
// left unfilled: copyOut writes every value, so a zero fill would be wasted.
arrayComplex unfilledComplex(int64_t count) {
  arrayComplex a;
  a.capacity = arrayCapacityFor(static_cast<sizeInt>(count));
  a.data = allocateValues<complexPair>(static_cast<int64_t>(a.capacity));
  a.size = static_cast<sizeInt>(count);
  return a;
}

arrayReal<double> unfilledReal(int64_t count) {
  arrayReal<double> a;
  a.capacity = arrayCapacityFor(static_cast<sizeInt>(count));
  a.data = allocateValues<double>(static_cast<int64_t>(a.capacity));
  a.size = static_cast<sizeInt>(count);
  return a;
}

arrayComplex complexArray(const fftw_complex* values, int64_t count, int32_t samples) {
  arrayComplex a = unfilledComplex(count);
  copyOut(values, a.data.get(), count, samples);
  return a;
}

arrayReal<double> realArray(const double* values, int64_t count, int32_t samples) {
  arrayReal<double> a = unfilledReal(count);
  copyOut(values, a.data.get(), count, samples);
  return a;
}

imageComplex complexImage(const fftw_complex* values, int64_t rows, int64_t cols, int32_t samples) {
  imageComplex result;
  result.shape[0] = static_cast<sizeInt>(rows);
  result.shape[1] = static_cast<sizeInt>(cols);
  result.data = complexArray(values, rows * cols, samples);
  return result;
}

imageReal<double> realImage(const double* values, int64_t rows, int64_t cols, int32_t samples) {
  imageReal<double> result;
  result.shape[0] = static_cast<sizeInt>(rows);
  result.shape[1] = static_cast<sizeInt>(cols);
  result.data = realArray(values, rows * cols, samples);
  return result;
}

void copyIn(const complexPair* from, int32_t count, fftw_complex* to) {
  std::memcpy(to, from, sizeof(fftw_complex) * static_cast<size_t>(count));
}

template <typename T>
void copyIn(const T* from, int32_t count, double* to) {
  if constexpr (std::is_same_v<T, double>) {
    std::memcpy(to, from, sizeof(double) * static_cast<size_t>(count));
  } else {
    for (int32_t k = 0; k < count; ++k) to[k] = static_cast<double>(from[k]);
  }
}

// One complex-to-complex transform of a rows x cols grid (rows = 1 for arrays).
// The undivided result is left in the returned buffer.
complexBuffer complexTransform(const complexPair* values, int32_t rows, int32_t cols, int sign) {
  const int32_t count = rows * cols;
  complexBuffer in = allocateComplex(count);
  complexBuffer out = allocateComplex(count);
  requireBuffers(in, out);
  {
    planOwner plan = requirePlan(rows == 1 ? fftw_plan_dft_1d(cols, in.get(), out.get(), sign, FFTW_ESTIMATE)
                                           : fftw_plan_dft_2d(rows, cols, in.get(), out.get(), sign, FFTW_ESTIMATE));
    copyIn(values, count, in.get());
    fftw_execute(plan.get());
  }
  return out;
}

// Real-input transform of a rows x cols grid into FFTW's half layout of
// rows x (cols/2 + 1) values, undivided.
template <typename T>
complexBuffer realToHalf(const T* values, int32_t rows, int32_t cols, int32_t outValues) {
  const int32_t count = rows * cols;
  realBuffer in = allocateReal(count);
  complexBuffer out = allocateComplex(outValues);
  requireBuffers(in, out);
  {
    planOwner plan = requirePlan(rows == 1 ? fftw_plan_dft_r2c_1d(cols, in.get(), out.get(), FFTW_ESTIMATE)
                                           : fftw_plan_dft_r2c_2d(rows, cols, in.get(), out.get(), FFTW_ESTIMATE));
    copyIn(values, count, in.get());
    fftw_execute(plan.get());
  }
  return out;
}

// Complex-to-real transform onto a rows x cols grid. `stride` is the row length
// of the spectrum handed in; the first cols/2 + 1 values of every row are read.
realBuffer halfToReal(const complexPair* values, int64_t stride, int32_t rows, int32_t cols) {
  const int32_t count = rows * cols;
  const int32_t half = fftwHalf(cols);
  complexBuffer in = allocateComplex(rows * half);
  realBuffer out = allocateReal(count);
  requireBuffers(in, out);
  {
    // Planned before the data is in: the estimate planner does not touch the
    // arrays, and c2r destroys its input anyway.
    planOwner plan = requirePlan(rows == 1 ? fftw_plan_dft_c2r_1d(cols, in.get(), out.get(), FFTW_ESTIMATE)
                                           : fftw_plan_dft_c2r_2d(rows, cols, in.get(), out.get(), FFTW_ESTIMATE));
    if (stride == half) {
      copyIn(values, rows * half, in.get());
    } else {
      for (int32_t i = 0; i < rows; ++i) copyIn(values + i * stride, half, in.get() + static_cast<int64_t>(i) * half);
    }
    fftw_execute(plan.get());
  }
  return out;
}

// Full spectrum of a real grid: FFTW's half layout B is completed by Hermitian
// symmetry, F(i, j) = conj B((rows - i) mod rows, cols - j) for j > cols/2,
// written straight into the result.
template <typename T>
imageComplex fullSpectrum(const T* values, int32_t rows, int32_t cols) {
  const int32_t half = fftwHalf(cols);
  const complexBuffer spectrum = realToHalf(values, rows, cols, rows * half);
  imageComplex result;
  result.shape[0] = rows;
  result.shape[1] = cols;
  result.data = unfilledComplex(static_cast<int64_t>(rows) * cols);  // every value is written below
  complexPair* f = result.data.data.get();
  for (int32_t i = 0; i < rows; ++i) {
    const fftw_complex* b = spectrum.get() + static_cast<int64_t>(i) * half;
    const fftw_complex* mirror = spectrum.get() + static_cast<int64_t>((rows - i) % rows) * half;
    complexPair* row = f + static_cast<int64_t>(i) * cols;
    std::memcpy(row, b, sizeof(fftw_complex) * static_cast<size_t>(std::min(half, cols)));
    for (int32_t j = half; j < cols; ++j) {
      row[j][0] = mirror[cols - j][0];
      row[j][1] = -mirror[cols - j][1];
    }
  }
  return result;
}

template <typename T>
imageComplex halfSpectrum(const imageReal<T>& image) {
  const gridSize grid = checkedImageGrid(image.shape, image.data.size);
  requireEvenHalfLength(grid.cols);
  const int32_t half = fftwHalf(grid.cols);
  const complexBuffer out = realToHalf(image.data.data.get(), grid.rows, grid.cols, grid.rows * half);
  return complexImage(out.get(), grid.rows, half, grid.count);
}

template <typename T>
imageComplex fullImageSpectrum(const imageReal<T>& image) {
  const gridSize grid = checkedImageGrid(image.shape, image.data.size);
  return fullSpectrum(image.data.data.get(), grid.rows, grid.cols);
}

// Rotation of n complex values: out(i) = in((i + offset) mod n), 0 <= offset < n,
// as two block copies.
void rotatePairs(const complexPair* in, complexPair* out, int64_t n, int64_t offset) {
  const int64_t head = n - offset;
  std::memcpy(out, in + offset, sizeof(complexPair) * static_cast<size_t>(head));
  std::memcpy(out + head, in, sizeof(complexPair) * static_cast<size_t>(offset));
}

arrayComplex shifted(const arrayComplex& a, bool forward) {
  arrayComplex result(a.size);
  const int64_t n = a.size;
  if (n == 0) return result;
  const int64_t offset = forward ? n - n / 2 : n / 2;
  rotatePairs(a.data.get(), result.data.get(), n, offset % n);
  return result;
}

imageComplex shifted2(const imageComplex& image, bool forward) {
  checkImageData(image.shape, image.data.size);
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  imageComplex result(image.shape);
  if (rows == 0 || cols == 0) return result;
  const int64_t rowOffset = (forward ? rows - rows / 2 : rows / 2) % rows;
  const int64_t colOffset = (forward ? cols - cols / 2 : cols / 2) % cols;
  // Row i of the result is source row (i + rowOffset) mod rows, rotated along
  // its columns: the row swap and the column swap in one pass.
  const complexPair* in = image.data.data.get();
  complexPair* out = result.data.data.get();
  for (int64_t i = 0; i < rows; ++i) rotatePairs(in + ((i + rowOffset) % rows) * cols, out + i * cols, cols, colOffset);
  return result;
}

}  // namespace

arrayComplex fft(const arrayReal<double>& a) {
  const int32_t n = checkedCount(a.size);
  const int32_t half = fftwHalf(n);
  // The full spectrum is completed inside the output buffer, so it holds n values.
  realBuffer in = allocateReal(n);
  complexBuffer out = allocateComplex(n);
  requireBuffers(in, out);
  {
    planOwner plan = requirePlan(fftw_plan_dft_r2c_1d(n, in.get(), out.get(), FFTW_ESTIMATE));
    copyIn(a.data.get(), n, in.get());
    fftw_execute(plan.get());
  }
  for (int32_t k = half; k < n; ++k) {
    out[k][0] = out[n - k][0];
    out[k][1] = -out[n - k][1];
  }
  return complexArray(out.get(), n, 1);
}

arrayComplex fft(const arrayComplex& a) {
  const int32_t n = checkedCount(a.size);
  const complexBuffer out = complexTransform(a.data.get(), 1, n, FFTW_FORWARD);
  return complexArray(out.get(), n, 1);
}

arrayComplex ifftC(const arrayComplex& a) {
  const int32_t n = checkedCount(a.size);
  const complexBuffer out = complexTransform(a.data.get(), 1, n, FFTW_BACKWARD);
  return complexArray(out.get(), n, n);
}

arrayReal<double> ifftR(const arrayComplex& a) {
  const int32_t n = checkedCount(a.size);
  const realBuffer out = halfToReal(a.data.get(), fftwHalf(n), 1, n);
  return realArray(out.get(), n, n);
}

arrayComplex fftHalf(const arrayReal<double>& a) {
  const int32_t n = checkedCount(a.size);
  requireEvenHalfLength(n);
  const int32_t half = fftwHalf(n);
  const complexBuffer out = realToHalf(a.data.get(), 1, n, half);
  return complexArray(out.get(), half, n);
}

arrayReal<double> ifftHalf(const arrayComplex& a) {
  const int32_t m = checkedCount(a.size);
  const int32_t n = checkedCount(2 * (static_cast<int64_t>(m) - 1));
  const realBuffer out = halfToReal(a.data.get(), m, 1, n);
  return realArray(out.get(), n, 1);
}

imageComplex fft2(const imageReal<double>& image) { return fullImageSpectrum(image); }

template <typename T>
imageComplex fft2(const imageReal<T>& image) {
  return fullImageSpectrum(image);
}

imageComplex fft2(const imageComplex& image) {
  const gridSize grid = checkedImageGrid(image.shape, image.data.size);
  const complexBuffer out = complexTransform(image.data.data.get(), grid.rows, grid.cols, FFTW_FORWARD);
  return complexImage(out.get(), grid.rows, grid.cols, 1);
}

imageComplex ifft2C(const imageComplex& image) {
  const gridSize grid = checkedImageGrid(image.shape, image.data.size);
  const complexBuffer out = complexTransform(image.data.data.get(), grid.rows, grid.cols, FFTW_BACKWARD);
  return complexImage(out.get(), grid.rows, grid.cols, grid.count);
}

imageReal<double> ifft2R(const imageComplex& spectrum) {
  const gridSize grid = checkedImageGrid(spectrum.shape, spectrum.data.size);
  const realBuffer out = halfToReal(spectrum.data.data.get(), grid.cols, grid.rows, grid.cols);
  return realImage(out.get(), grid.rows, grid.cols, grid.count);
}

imageComplex fft2Half(const imageReal<double>& image) { return halfSpectrum(image); }

template <typename T>
imageComplex fft2Half(const imageReal<T>& image) {
  return halfSpectrum(image);
}

imageReal<double> ifft2Half(const imageComplex& spectrum) {
  const gridSize in = checkedGrid(spectrum.shape[0], spectrum.shape[1]);
  const gridSize grid = checkedGrid(in.rows, 2 * (static_cast<int64_t>(in.cols) - 1));
  checkImageData(spectrum.shape, spectrum.data.size);
  const realBuffer out = halfToReal(spectrum.data.data.get(), in.cols, grid.rows, grid.cols);
  return realImage(out.get(), grid.rows, grid.cols, 1);
}

template imageComplex fft2<float>(const imageReal<float>& image);
template imageComplex fft2<int32_t>(const imageReal<int32_t>& image);
template imageComplex fft2Half<float>(const imageReal<float>& image);
template imageComplex fft2Half<int32_t>(const imageReal<int32_t>& image);

arrayComplex fftShift(const arrayComplex& a) { return shifted(a, true); }

arrayComplex ifftShift(const arrayComplex& a) { return shifted(a, false); }

imageComplex fftShift2(const imageComplex& image) { return shifted2(image, true); }

imageComplex ifftShift2(const imageComplex& image) { return shifted2(image, false); }
