#include "io/imageName.h"

std::string zfill(const std::string& text, int32_t n) {
  if (n < 0 || text.size() >= static_cast<size_t>(n)) return text;
  return std::string(static_cast<size_t>(n) - text.size(), '0') + text;
}

void generateInfo(const std::string& path, int32_t n, std::vector<std::string>& names) {
  // Counted in 64 bits so that n at the top of its range cannot wrap the loop.
  for (int64_t i = 1; i <= n; ++i) names.push_back(zfill(std::to_string(i), 6) + "@" + path);
}
