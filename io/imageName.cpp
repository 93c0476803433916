#include "io/imageName.h"

#include "core/baseException.h"
#include "io/printablePath.h"

std::string zfill(const std::string& text, int32_t n) {
  if (n < 0 || text.size() >= static_cast<size_t>(n)) return text;
  return std::string(static_cast<size_t>(n) - text.size(), '0') + text;
}

void generateInfo(const std::string& path, int32_t n, std::vector<std::string>& names) {
  // Counted in 64 bits so that n at the top of its range cannot wrap the loop.
  for (int64_t i = 1; i <= n; ++i) names.push_back(zfill(std::to_string(i), 6) + "@" + path);
}

nameFieldFault imageNameFieldFault(const std::string& name) {
  if (name.find_first_of("\n\r") != std::string::npos) return nameFieldFault::lineBreak;
  if (name.find('\'') != std::string::npos && name.find('"') != std::string::npos) return nameFieldFault::bothQuotes;
  return nameFieldFault::none;
}

std::string imageNameField(const std::string& name) {
  if (imageNameFieldFault(name) != nameFieldFault::none)
    throw baseException("Error: The image name " + printablePath(name) + " cannot be one field of a table row!");
  // A name begins with its number text (digits, a sign or white space), never
  // with a character that STAR gives a meaning of its own at the start of a
  // value, so only white space and quotes call for quoting.
  if (name.find_first_of(" \t\v\f'\"") == std::string::npos) return name;
  const char quote = name.find('\'') == std::string::npos ? '\'' : '"';
  return quote + name + quote;
}
