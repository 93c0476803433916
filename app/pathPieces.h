#pragma once

#include <string>
#include <vector>

// The pieces into which every "." splits a path: two dots in a row give an
// empty piece, a leading dot an empty first piece, a dot at the very end no
// empty last piece; a path without a dot is one piece, and the empty path has
// none. The input type is the last piece of the input path, the output base
// the first piece of the output path, so "./a.mrcs" has an empty base.
std::vector<std::string> pathPieces(const std::string& path);

// The last piece, or the empty text for a path without pieces (which no input
// type matches).
std::string inputType(const std::string& path);

// The first piece, or the empty text for a path without pieces.
std::string outputBase(const std::string& path);
