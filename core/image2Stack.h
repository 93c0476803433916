#pragma once

// image2Stack lives beside the stack types it builds; this header brings in
// both the real and the complex overloads.
#include "core/stackComplex.h"
#include "core/stackReal.h"
