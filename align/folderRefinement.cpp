#include "align/folderRefinement.h"

#include "align/centerImage.h"
#include "align/phi.h"

void refinement(const fileStack& stack, imageReal<float>& ref, alignMethod method) {
  // The weight in double; the products below are double, stored back as float.
  const double w = 1.0 / (stack.count * 0.5);
  const double keep = 1.0 - w;
  for (int32_t i = 0; i < stack.count; ++i) {
    const imageReal<float> img = stack.pieceGet(i);
    const phi p = method(ref, img);
    const imageReal<float> aligned = applyPhi(img, p);
    ref = ref * keep + aligned * w;
    if (i % 10 == 0) ref = centerImage(ref);
  }
}
