#pragma once

#include <string>
#include <vector>

#include "core/stackReal.h"

// The real stack of an MRC file, read with the reader's checks and note.
stackReal<float> readData(const std::string& path);

// A table of known alignments, one row per line in file order. Only the line
// feed ends a line; every line read, an empty one included, is a row, and a
// line feed at the very end starts none. Each row holds the values of the
// line's fields after the first (see paramsRow).
std::vector<std::vector<float>> readParams(const std::string& path);

// One table line cut at every single blank (two blanks enclose an empty
// field, one blank at the very end adds none; tabs and carriage returns stay
// inside fields), its first field skipped whatever it holds and every further
// field read by paramsValue.
std::vector<float> paramsRow(const std::string& line);

// One field read as the standard formatted input of a float reads it, in the
// classic locale whatever the global one: leading white space skipped, the
// number at the start taken and the rest ignored. A field without a number
// gives 0, a number beyond the float range the largest float of its sign.
float paramsValue(const std::string& field);
