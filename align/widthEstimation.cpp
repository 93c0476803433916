#include "align/widthEstimation.h"

#include "align/localMaximum.h"
#include "align/mainDirection.h"
#include "core/baseException.h"
#include "core/correntropy.h"

int32_t estimateWidth(const stackReal<float>& stack,
                      const std::function<phi(const imageReal<float>&, const imageReal<float>&, int32_t)>& trial) {
  // Image 0 of a stack of empty images "fits" the range check, so a stack
  // without images must be refused here, or it would get a width.
  if (stack.shape[0] < 1) throw baseException("Error: Index out of range!");
  const imageReal<float> first = stack.pieceGet(0);
  const sizeInt count = stack.shape[0];
  const sizeInt rows = stack.shape[1];
  const int32_t lowest = static_cast<int32_t>(rows / 40);
  const int32_t end = static_cast<int32_t>(rows / 10);

  // Starting at 0 means a candidate must score above 0 to be chosen; a NaN
  // score never is.
  float bestScore = 0.0f;
  int32_t best = 0;
  for (int32_t w = lowest; w < end; ++w) {
    imageReal<float> sum = first;
    for (sizeInt j = 1; j < count; ++j) {
      const imageReal<float> image = stack.pieceGet(j);
      sum = sum + applyPhi(image, trial(first, image, w));
    }
    const imageReal<float> average = sum / static_cast<float>(count);
    const float score = correntropy(average, first);
    if (score > bestScore) {
      bestScore = score;
      best = w;
    }
  }
  return best;
}

int32_t circleEstimatePeak(const stackReal<float>& stack, bool fine, alignMethodPeak method) {
  return estimateWidth(stack, [=](const imageReal<float>& first, const imageReal<float>& image, int32_t w) {
    return method(first, image, w, fine);
  });
}

int32_t circleEstimateShape(const stackReal<float>& stack, int32_t highWidth, float threshold, bool fine,
                            alignMethodShape method) {
  return estimateWidth(stack, [=](const imageReal<float>& first, const imageReal<float>& image, int32_t w) {
    return method(first, image, w, highWidth, threshold, fine);
  });
}

int32_t circleEstimatePeak(const stackReal<float>& stack, bool fine) {
  return circleEstimatePeak(stack, fine, static_cast<alignMethodPeak>(alignPeak));
}

int32_t circleEstimateShape(const stackReal<float>& stack, int32_t highWidth, float threshold, bool fine) {
  return circleEstimateShape(stack, highWidth, threshold, fine, static_cast<alignMethodShape>(alignShape));
}
