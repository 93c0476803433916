#include "core/bindImage.h"

#include <utility>

#include "core/arrayComplex.h"
#include "core/baseException.h"
#include "core/imageDataCheck.h"

imageComplex bind(const imageReal<double>& magnitude, const imageReal<double>& phase) {
  if (magnitude.shape[0] != phase.shape[0] || magnitude.shape[1] != phase.shape[1])
    throw baseException("Error: Two images are not of the same shape!");
  if (!dataHoldsShape(magnitude) || !dataHoldsShape(phase))
    throw baseException("Error: Data and shape are not matched!");
  // Only the rows * cols values of the shape are bound, whatever the buffers hold beyond.
  const sizeInt count = magnitude.shape[0] * magnitude.shape[1];
  const arrayReal<double> m(magnitude.data.data.get(), count);
  const arrayReal<double> p(phase.data.data.get(), count);
  return imageComplex(bind(m, p), magnitude.shape);
}
