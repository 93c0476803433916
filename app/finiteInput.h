#pragma once

#include <string>
#include <vector>

#include "core/imageReal.h"
#include "core/stackReal.h"

// Refuses a stack that holds a value that is not a finite number, naming the
// first such image: by its number in the file (counting from 1) when names is
// empty, otherwise by its name in the list at path. One pass over the values.
void requireFiniteImages(const stackReal<float>& stack, const std::string& path, const std::vector<std::string>& names);

// The same for the reference image read from the file at path.
void requireFiniteReference(const imageReal<float>& reference, const std::string& path);
