#pragma once

#include "align/alignMethod.h"
#include "core/imageReal.h"
#include "io/fileStack.h"

// One pass over a folder-backed stack: every image, in order, is aligned to
// the reference, and the reference becomes ref (1 - w) + aligned w after each
// image, w = 2 / count, centred after images 0, 10, 20, ... The aligned images
// are not kept: the folder's files and the stack's list stay as they were.
void refinement(const fileStack& stack, imageReal<float>& ref, alignMethod method);
