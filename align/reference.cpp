#include "align/reference.h"

#include "align/centerImage.h"
#include "align/phi.h"
#include "core/baseException.h"

namespace {

void refuseEmpty(const stackReal<float>& stack) {
  if (stack.shape[0] <= 0) throw baseException("Error: Stack is empty!");
}

// One level of the pairwise averaging: ceil(n / 2) images from n.
stackReal<float> halve(const stackReal<float>& level, const boundMethod& method) {
  const sizeInt n = level.shape[0];
  const sizeInt nextCount = n / 2 + n % 2;
  stackReal<float> next(nextCount, level.shape[1], level.shape[2]);
  for (sizeInt l = 0; l < nextCount; ++l) {
    const sizeInt i = 2 * l;
    const imageReal<float> first = level.pieceGet(i);
    // Positions come from the checked image size, never from the raw shape.
    const sizeInt at = l * first.data.size;
    if (i + 1 >= n) {
      // The odd last image goes up a level as it is: no partner, no centring.
      next.data.set(at, first.data);
      break;
    }
    const imageReal<float> second = level.pieceGet(i + 1);
    const phi p = method(first, second);
    imageReal<float> average = (first + applyPhi(second, p)) * 0.5f;
    if (i % 10 == 0) average = centerImage(average);
    next.data.set(at, average.data);
  }
  return next;
}

}  // namespace

imageReal<float> initReference(const stackReal<float>& stack) {
  refuseEmpty(stack);
  imageReal<float> sum(stack.shape[1], stack.shape[2]);
  for (sizeInt h = 0; h < stack.shape[0]; ++h) sum = sum + stack.pieceGet(h);
  // Float sum, then one float division: no double accumulator.
  return centerImage(sum / static_cast<float>(stack.shape[0]));
}

// The levels run in a loop rather than by recursion: the result is the same,
// and the depth is bounded by construction.
imageReal<float> reference(const stackReal<float>& stack, const boundMethod& method) {
  refuseEmpty(stack);
  if (stack.shape[0] == 1) return stack.pieceGet(0);
  stackReal<float> level = halve(stack, method);
  while (level.shape[0] > 1) level = halve(level, method);
  return level.pieceGet(0);
}

imageReal<float> reference(const stackReal<float>& stack, alignMethod method) {
  return reference(stack, boundMethod::direct(method));
}

imageReal<float> reference(const stackReal<float>& stack, alignMethodPeak method, int32_t highWidth, bool fine) {
  return reference(stack, boundMethod::peak(method, highWidth, fine));
}

imageReal<float> reference(const stackReal<float>& stack, alignMethodShape method, int32_t lowWidth, int32_t highWidth,
                           float threshold, bool fine) {
  return reference(stack, boundMethod::shape(method, lowWidth, highWidth, threshold, fine));
}
