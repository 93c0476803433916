#pragma once

#include <string>
#include <vector>

// The pieces of s between the occurrences of c, in order: two separators in a
// row give an empty piece, a leading separator an empty first piece; a
// separator at the very end gives no empty last piece, and the empty text has
// no pieces.
std::vector<std::string> split(const std::string& s, char c);
