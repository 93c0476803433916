#pragma once

// extend2Image is defined with imageReal, which it builds.
#include "core/imageReal.h"
