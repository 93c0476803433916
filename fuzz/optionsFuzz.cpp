// Feeds arbitrary argument vectors to the option scan and every argument to
// the number parsing of the width and threshold options: the input is split
// at its NUL bytes into the arguments behind the program name. A scan that
// accepts must leave a map that the run can rely on, and a number that is
// accepted must be the one the C library reads.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/numberOption.h"
#include "app/options.h"
#include "core/baseException.h"
#include "core/sizeInt.h"
#include "fuzz/fuzzSupport.h"

namespace {

void checkIntegerOption(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long long expected = std::strtoll(text.c_str(), &end, 10);
  const bool fits = end != text.c_str() && errno != ERANGE && expected >= std::numeric_limits<int32_t>::min() &&
                    expected <= std::numeric_limits<int32_t>::max();
  try {
    const int32_t value = integerOption("-wh", text);
    fuzzCheck(fits && value == expected, "an integer option was accepted with the wrong value");
  } catch (const baseException& e) {
    fuzzCheck(!fits, "an integer option in range was refused");
    fuzzCheck(e.message.rfind("Error: Value of -wh ", 0) == 0, "a number refusal does not name its option");
  }
}

void checkFloatOption(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const float expected = std::strtof(text.c_str(), &end);
  const bool fits = end != text.c_str() && errno != ERANGE && std::isfinite(expected);
  try {
    const float value = floatOption("-th", text);
    const bool same = std::memcmp(&value, &expected, sizeof value) == 0;
    fuzzCheck(fits && same, "a float option was accepted with the wrong value");
  } catch (const baseException& e) {
    fuzzCheck(!fits, "a float option in range was refused");
    fuzzCheck(e.message.rfind("Error: Value of -th ", 0) == 0, "a number refusal does not name its option");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silenceStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> texts = {programName};
  std::string current;
  for (size_t k = 0; k < size; ++k) {
    if (data[k] == 0) {
      texts.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[k]));
    }
  }
  if (size > 0) texts.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& text : texts) argv.push_back(text.c_str());
  argv.push_back(nullptr);

  for (size_t k = 1; k < texts.size(); ++k) {
    checkIntegerOption(texts[k]);
    checkFloatOption(texts[k]);
  }

  optionMap options;
  bool usage = false;
  try {
    usage = getParams(static_cast<int32_t>(texts.size()), argv.data(), options);
  } catch (const baseException&) {
    return 0;
  }
  if (usage) return 0;
  fuzzCheck(options.count("-i") == 1 && options.count("-o") == 1, "accepted without both paths");
  fuzzCheck(options.count("-m") + options.count("-e") == 1, "accepted without exactly one task");
  fuzzCheck(options.count("-h") == 0, "-h stored as an option");
  // Each stored value is the one behind the first occurrence of its key.
  for (const auto& entry : options) {
    size_t k = 1;
    while (k < texts.size() && texts[k] != entry.first) k += 2;
    fuzzCheck(k + 1 < texts.size() && texts[k + 1] == entry.second, "a stored value is not the first one given");
  }
  return 0;
}
