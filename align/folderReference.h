#pragma once

#include "align/alignMethod.h"
#include "core/imageReal.h"
#include "io/fileStack.h"

// Starting references on a folder-backed stack, holding one image (or one
// pair) at a time. Both refuse a stack without images ("Error: Stack is
// empty!"): there is no mean of nothing, and the generations would never come
// down to one image.

// The mean image of the folder's images (float sum, then divided by the count
// in float), centred. Reads only.
imageReal<float> initReference(const fileStack& stack);

// Pairwise averaging, generation by generation, until one image remains:
// image 2l + 1 is aligned to image 2l and their average becomes image l of the
// next generation, written into auxDir; an odd last image is left out. The
// averages of pairs that start at an index divisible by 10 are centred. When a
// generation is complete, dir is removed with everything in it (on the first
// generation, the caller's working folder), auxDir is renamed to dir and made
// again, empty. Afterwards dir holds the one file of the last generation, and
// the files the caller's stack lists in dir are gone. A one-image stack is
// returned as it is, and no folder is touched.
imageReal<float> reference(const fileStack& stack, alignMethod method);
