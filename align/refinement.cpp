#include "align/refinement.h"

#include "align/centerImage.h"
#include "align/phi.h"

void refinement(stackReal<float>& stack, imageReal<float>& ref, const boundMethod& method, bool update) {
  // The count is taken as a 32-bit integer and the weight in double; the
  // products below are double, stored back as float.
  const int32_t n = static_cast<int32_t>(stack.shape[0]);
  const double w = 1.0 / (n * 0.5);
  const double keep = 1.0 - w;
  for (sizeInt i = 0; i < stack.shape[0]; ++i) {
    const imageReal<float> img = stack.pieceGet(i);
    const phi p = method(ref, img);
    const imageReal<float> aligned = applyPhi(img, p);
    if (update) {
      ref = ref * keep + aligned * w;
      if (i % 10 == 0) ref = centerImage(ref);
    }
    // pieceGet checked that image i lies inside the data.
    stack.data.set(i * img.data.size, aligned.data);
  }
}

void refinement(stackReal<float>& stack, imageReal<float>& ref, alignMethod method, bool update) {
  refinement(stack, ref, boundMethod::direct(method), update);
}

void refinement(stackReal<float>& stack, imageReal<float>& ref, alignMethodPeak method, int32_t highWidth, bool fine,
                bool update) {
  refinement(stack, ref, boundMethod::peak(method, highWidth, fine), update);
}

void refinement(stackReal<float>& stack, imageReal<float>& ref, alignMethodShape method, int32_t lowWidth,
                int32_t highWidth, float threshold, bool fine, bool update) {
  refinement(stack, ref, boundMethod::shape(method, lowWidth, highWidth, threshold, fine), update);
}
