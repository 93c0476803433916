/*
 * Refuses loaded images and a reference image that hold a NaN or an infinity, throwing a
 * baseException that says where the first such value lies. Both checks share one scan that stops
 * at the first value that is not finite.
 */
#include "app/finiteInput.h"

#include <cmath>

#include "core/baseException.h"
#include "io/printablePath.h"

namespace {

// Position of the first value that is not finite, or -1.
sizeInt firstNonFinite(const float* values, sizeInt n) {
  for (sizeInt k = 0; k < n; ++k)
    if (!std::isfinite(values[k])) return k;
  return -1;
}

const char* const notFinite = " holds a value that is not a finite number!";

}  // namespace

void requireFiniteImages(const stackReal<float>& stack, const std::string& path,
                         const std::vector<std::string>& names) {
  // The stack is scanned as one flat buffer, so k counts values across all images, not within one.
  const sizeInt k = firstNonFinite(stack.data.data.get(), stack.data.size);
  if (k < 0) return;
  // A value exists, so the images are not empty.
  const sizeInt image = k / (stack.rows() * stack.cols());
  // When names does not reach that image, as with the empty vector given for an MRC stack, the
  // image is named by its number from 1. With 64x64 images, k = 5000 gives image 1, reported as
  // Image 2.
  if (static_cast<size_t>(image) < names.size())
    throw baseException("Error: Image " + printablePath(names[static_cast<size_t>(image)]) + " of the list " +
                        printablePath(path) + notFinite);
  throw baseException("Error: Image " + std::to_string(image + 1) + " of " + printablePath(path) + notFinite);
}

void requireFiniteReference(const imageReal<float>& reference, const std::string& path) {
  if (firstNonFinite(reference.data.data.get(), reference.data.size) < 0) return;
  throw baseException("Error: The reference image of " + printablePath(path) + notFinite);
}
