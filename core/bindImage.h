#pragma once

#include "core/imageComplex.h"
#include "core/imageReal.h"

// Complex image from a magnitude image and a phase image (radians): value k is
// (m cos p, m sin p), in the magnitude's shape. Images of different shapes are
// refused.
imageComplex bind(const imageReal<double>& magnitude, const imageReal<double>& phase);
