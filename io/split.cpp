/*
 * Splits text at each occurrence of one character, scanning forward with find.
 */
#include "io/split.h"

std::vector<std::string> split(const std::string& s, char c) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  // The loop stops when start reaches the end, so no empty last piece is added.
  while (start < s.size()) {
    const std::string::size_type at = s.find(c, start);
    if (at == std::string::npos) {
      pieces.push_back(s.substr(start));
      break;
    }
    pieces.push_back(s.substr(start, at - start));
    start = at + 1;
  }
  return pieces;
}
