#pragma once

#include "core/imageReal.h"
#include "core/sizeInt.h"

// A 0/1 disc of the given shape (two size integers, rows then cols): 1 where
// radius^2 >= (i - rows/2)^2 + (j - cols/2)^2, boundary included. Unlike the
// resampling code, the centre uses exact halves (50.5 for 101 rows).
imageReal<int> circularMask(const sizeInt* shape, double radius);
