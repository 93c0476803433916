#include "app/pathPieces.h"

#include "io/split.h"

std::vector<std::string> pathPieces(const std::string& path) { return split(path, '.'); }

std::string inputType(const std::string& path) {
  const std::vector<std::string> pieces = pathPieces(path);
  return pieces.empty() ? std::string() : pieces.back();
}

std::string outputBase(const std::string& path) {
  const std::vector<std::string> pieces = pathPieces(path);
  return pieces.empty() ? std::string() : pieces.front();
}
