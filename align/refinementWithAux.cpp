/*
 * Aligns two stacks with alignments found on the auxiliary one: each auxiliary image fixes one
 * alignment for both stacks, and the reference is blended from the aligned auxiliary images.
 */
#include "align/refinementWithAux.h"

#include "align/centerImage.h"
#include "align/directAlignment.h"
#include "align/phi.h"

void refinementWithAux(stackReal<float>& stack, stackReal<float>& aux, imageReal<float>& ref) {
  // The weight counts the images of stack, not of aux: with 100 images w is 1 / 50 = 0.02 and keep
  // is 0.98.
  const double w = 1.0 / (static_cast<double>(stack.shape[0]) * 0.5);
  const double keep = 1.0 - w;
  for (sizeInt i = 0; i < aux.shape[0]; ++i) {
    // pieceGet checks that image i lies inside each stack's data.
    const imageReal<float> img = stack.pieceGet(i);
    const imageReal<float> a = aux.pieceGet(i);
    // Later images meet the reference as the earlier ones updated it.
    const phi p = alignFFTX(ref, a);
    const imageReal<float> alignedImg = applyPhi(img, p);
    const imageReal<float> alignedAux = applyPhi(a, p);
    ref = ref * keep + alignedAux * w;
    if (i % 10 == 0) ref = centerImage(ref);
    stack.data.set(i * img.data.size, alignedImg.data);
    aux.data.set(i * a.data.size, alignedAux.data);
  }
}
