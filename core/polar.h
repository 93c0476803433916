#pragma once

#include <cstdint>
#include <vector>

#include "core/arrayComplex.h"
#include "core/arrayReal.h"
#include "core/imageReal.h"
#include "core/ringPositions.h"

// Concentric rings of samples about the image centre (rows/2, cols/2), for
// measuring the rotation between two images. Ring r holds 2 * trunc(pi * r)
// samples, counter-clockwise as displayed from the direction of increasing
// column; each sample stands for an arc of 2 * pi * r / n(r).
class polar {
public:
  arrayReal<double> radii;                // whole-numbered radii, rMin ... rMax
  std::vector<arrayReal<double>> rings;   // one ring of samples per radius
  std::vector<arrayComplex> ringSpectra;  // half spectra of all rings but the outermost

  polar() = default;

  // Rings of radii rows/5 ... rows/2, normalised together to zero weighted
  // mean and unit weighted deviation, with their spectra. Images of fewer than
  // 5 rows are refused: their innermost ring would have radius 0 and no samples.
  explicit polar(const imageReal<float>& image);
  // The same from a table of the image's shape made by makeRingPositions(rows,
  // cols); a table of another shape is refused.
  polar(const imageReal<float>& image, const ringPositions& positions);

  // Replaces radii by rMin ... rMax and appends one ring per radius. With
  // rMax < rMin the range is empty: no radii and no new rings.
  void getPolar(const imageReal<float>& image, int32_t rMin, int32_t rMax);
  // The same for the radii and positions of a table.
  void getPolar(const imageReal<float>& image, const ringPositions& positions);

  // {mean, deviation} of all samples under the arc weights, as a new pair that
  // the caller owns.
  complexValue statistics() const;

  // Every sample v becomes (v - mean) / deviation.
  void normalize(double mean, double deviation);

  // Appends the half spectrum of every ring but the outermost.
  void fftRings();

  // Copy with every ring spectrum conjugated; radii and samples unchanged.
  polar conj() const;
};

// Angular correlation of two images of one shape: value m belongs to the
// angle m / L * 360 degrees, L being the length. When b turned
// counter-clockwise by phi equals a, the peak lies near phi.
arrayReal<double> polarCorrelation(const imageReal<float>& a, const imageReal<float>& b);
// The same with the ring positions of the images' shape made once by the
// caller (makeRingPositions(rows, cols)), for callers that correlate many
// pairs of one shape.
arrayReal<double> polarCorrelation(const imageReal<float>& a, const imageReal<float>& b,
                                   const ringPositions& positions);

// Angle in degrees, index / length * 360, of the first largest value; NaN for
// an empty array.
double bestAngle(const arrayReal<double>& corr);
