#include "app/numberOption.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/baseException.h"

namespace {

[[noreturn]] void refuseNumber(const std::string& option, const char* problem) {
  throw baseException("Error: Value of " + option + " " + problem + "! Use -h to see commandline instructions.");
}

}  // namespace

int32_t integerOption(const std::string& option, const std::string& value) {
  const char* text = value.c_str();
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  const bool outOfRange = errno == ERANGE;
  if (end == text) refuseNumber(option, "is not a number");
  // long is wider than 32 bits on the platforms we build for, so the range
  // check against int32_t is needed on top of ERANGE.
  if (outOfRange || number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
    refuseNumber(option, "does not fit a 32-bit integer");
  return static_cast<int32_t>(number);
}

int32_t radiusOption(const std::string& option, const std::string& value) {
  const int32_t radius = integerOption(option, value);
  if (radius < -1) refuseNumber(option, "is below -1");
  return radius;
}

float floatOption(const std::string& option, const std::string& value) {
  const char* text = value.c_str();
  char* end = nullptr;
  errno = 0;
  const float number = std::strtof(text, &end);
  const bool outOfRange = errno == ERANGE;
  if (end == text) refuseNumber(option, "is not a number");
  // An overflow also reads as an infinity, so the range is tested first.
  if (outOfRange) refuseNumber(option, "does not fit a float");
  if (!std::isfinite(number)) refuseNumber(option, "is not a number");
  return number;
}
