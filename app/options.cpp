#include "app/options.h"

#include <array>
#include <iostream>

#include "app/usage.h"
#include "core/baseException.h"

namespace {

// Every option but "-h" takes a value.
constexpr std::array<const char*, 11> valueOptions = {"-i",  "-o",  "-m", "-e", "-r", "-wl",
                                                      "-wh", "-th", "-f", "-x", "-u"};

bool takesValue(const std::string& key) {
  for (const char* option : valueOptions) {
    if (key == option) return true;
  }
  return false;
}

}  // namespace

bool getParams(int32_t argc, const char* const* argv, optionMap& options) {
  // Keys stand at the odd positions, each followed by its value; a value may be
  // anything, even "-h" or empty, so values are never read as keys.
  for (int32_t k = 1; k < argc; k += 2) {
    const std::string key = argv[k];
    if (key == "-h") {
      writeUsage(std::cout);
      return true;
    }
    if (!takesValue(key)) {
      throw baseException("Error: Unsupported input type! Use -h to see commandline instructions.");
    }
    if (k + 1 >= argc) {
      throw baseException("Error: Option " + key + " has no value! Use -h to see commandline instructions.");
    }
    options.emplace(key, argv[k + 1]);  // keeps the first value of a repeated option
  }

  if (options.count("-i") == 0) {
    throw baseException("Error: Input path is in need! Use -h to see commandline instructions.");
  }
  if (options.count("-o") == 0) {
    throw baseException("Error: Output path is in need!");
  }
  const bool alignment = options.count("-m") != 0;
  const bool estimation = options.count("-e") != 0;
  if (!alignment && !estimation) {
    throw baseException(
        "Error: One task should be specified, estimation or alignment! Use -h to see commandline "
        "instructions.");
  }
  if (alignment && estimation) {
    throw baseException(
        "Error: Only one task should be specified, estimation or alignment! Use -h to see "
        "commandline instructions.");
  }
  return false;
}
