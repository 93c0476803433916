#pragma once

#include <cstdint>
#include <functional>

#include "align/alignMethod.h"
#include "align/phi.h"
#include "core/imageReal.h"
#include "core/stackReal.h"

// The Local Maximum high-pass radius that best aligns the stack to its first
// image: every candidate radius from rows/40 up to rows/10 - 1 aligns all
// other images to the first, and the radius whose average (with the
// unaligned first image) scores highest against the first image wins.
int32_t circleEstimatePeak(const stackReal<float>& stack, bool fine);

// The same search for the Main Direction low-pass radius; the high-pass
// radius and the threshold are passed to every trial unchanged.
int32_t circleEstimateShape(const stackReal<float>& stack, int32_t highWidth, float threshold, bool fine);

// The same two searches with the method passed in; every call gets the
// first image, the other image, the candidate radius and the remaining
// arguments exactly as given here.
int32_t circleEstimatePeak(const stackReal<float>& stack, bool fine, alignMethodPeak method);
int32_t circleEstimateShape(const stackReal<float>& stack, int32_t highWidth, float threshold, bool fine,
                            alignMethodShape method);

// The search itself, with the trial alignment passed in as
// trial(first image, other image, candidate radius).
int32_t estimateWidth(const stackReal<float>& stack,
                      const std::function<phi(const imageReal<float>&, const imageReal<float>&, int32_t)>& trial);
