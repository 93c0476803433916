#include "align/refinement.h"

#include "align/centerImage.h"
#include "align/phi.h"

namespace {

template <typename alignPair>
void refine(stackReal<float>& stack, imageReal<float>& ref, const alignPair& align, bool update) {
  // The count is taken as a 32-bit integer and the weight in double; the
  // products below are double, stored back as float.
  const int32_t n = static_cast<int32_t>(stack.shape[0]);
  const double w = 1.0 / (n * 0.5);
  const double keep = 1.0 - w;
  for (sizeInt i = 0; i < stack.shape[0]; ++i) {
    const imageReal<float> img = stack.pieceGet(i);
    const phi p = align(ref, img);
    const imageReal<float> aligned = applyPhi(img, p);
    if (update) {
      ref = ref * keep + aligned * w;
      if (i % 10 == 0) ref = centerImage(ref);
    }
    // pieceGet checked that image i lies inside the data.
    stack.data.set(i * img.data.size, aligned.data);
  }
}

}  // namespace

void refinement(stackReal<float>& stack, imageReal<float>& ref, alignMethod method, bool update) {
  refine(
      stack, ref, [method](const imageReal<float>& a, const imageReal<float>& b) { return method(a, b); }, update);
}

void refinement(stackReal<float>& stack, imageReal<float>& ref, alignMethodPeak method, int32_t highWidth, bool fine,
                bool update) {
  refine(
      stack, ref, [=](const imageReal<float>& a, const imageReal<float>& b) { return method(a, b, highWidth, fine); },
      update);
}

void refinement(stackReal<float>& stack, imageReal<float>& ref, alignMethodShape method, int32_t lowWidth,
                int32_t highWidth, float threshold, bool fine, bool update) {
  refine(
      stack, ref,
      [=](const imageReal<float>& a, const imageReal<float>& b) {
        return method(a, b, lowWidth, highWidth, threshold, fine);
      },
      update);
}
