#pragma once

#include <string>
#include <vector>

// The pieces into which every "." splits a path: two dots in a row give an
// empty piece, a leading dot an empty first piece, a dot at the very end no
// empty last piece; a path without a dot is one piece, and the empty path has
// none. The input type is the last piece of the input path.
std::vector<std::string> pathPieces(const std::string& path);

// The last piece, or the empty text for a path without pieces (which no input
// type matches).
std::string inputType(const std::string& path);

// The output path less the last extension of its file name, after one final
// "." is dropped: "sweep/wh.3.mrcs" gives "sweep/wh.3". Dots in the folders
// ("run.1/al.mrcs", "./al.mrcs") and the leading dot of a hidden name
// (".hidden") cut nothing, so the reference and the table always land beside
// the aligned stack and runs with different file names never share them.
std::string outputBase(const std::string& path);
