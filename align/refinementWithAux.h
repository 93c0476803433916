#pragma once

#include "core/imageReal.h"
#include "core/stackReal.h"

// One pass in which the alignments are decided on an auxiliary stack: image i
// of aux is aligned to the reference by Direct Alignment, and that one
// alignment is applied to image i of both stacks, which are overwritten. The
// reference follows the aligned auxiliary images, ref (1 - w) + aligned w with
// w = 2 / (images of stack), centred after images 0, 10, 20, ... The pass runs
// over the images of aux: when aux has more, the missing image of stack is
// refused ("Error: Index out of range!") after the images before it were done;
// when it has fewer, the remaining images of stack keep their values.
void refinementWithAux(stackReal<float>& stack, stackReal<float>& aux, imageReal<float>& ref);
