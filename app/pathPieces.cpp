/*
 * Splits paths on dots to find the input type, and cuts the last extension from a path to make the
 * output base.
 */
#include "app/pathPieces.h"

#include "io/split.h"

std::vector<std::string> pathPieces(const std::string& path) { return split(path, '.'); }

std::string inputType(const std::string& path) {
  const std::vector<std::string> pieces = pathPieces(path);
  return pieces.empty() ? std::string() : pieces.back();
}

std::string outputBase(const std::string& path) {
  // A final dot adds nothing, as for the input type.
  const std::string kept = !path.empty() && path.back() == '.' ? path.substr(0, path.size() - 1) : path;
  const std::string::size_type slash = kept.rfind('/');
  const std::string::size_type nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string::size_type dot = kept.rfind('.');
  // A dot at or before the start of the name lies in a folder or leads a hidden name, so the path
  // stays whole. For "a.b/c" the dot is at 1 and the name starts at 4.
  if (dot == std::string::npos || dot <= nameStart) return kept;
  return kept.substr(0, dot);
}
