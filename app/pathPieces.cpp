#include "app/pathPieces.h"

std::vector<std::string> pathPieces(const std::string& path) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  while (start < path.size()) {
    const std::string::size_type dot = path.find('.', start);
    if (dot == std::string::npos) {
      pieces.push_back(path.substr(start));
      break;
    }
    pieces.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
  return pieces;
}

std::string inputType(const std::string& path) {
  const std::vector<std::string> pieces = pathPieces(path);
  return pieces.empty() ? std::string() : pieces.back();
}

std::string outputBase(const std::string& path) {
  const std::vector<std::string> pieces = pathPieces(path);
  return pieces.empty() ? std::string() : pieces.front();
}
