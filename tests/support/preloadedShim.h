#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/runCapture.h"

// The settings that make a program start with the test shim preloaded
// (tests/shim/fileSystemShim.cpp), with the shim's own settings. The
// sanitizers' runtime then does not come first, which they are told to
// accept.
inline runLimits preloaded(const std::vector<std::string>& settings, runLimits limits = runLimits()) {
  limits.environment.insert(limits.environment.end(), settings.begin(), settings.end());
  limits.environment.push_back(std::string("LD_PRELOAD=") + QORV_SHIM_PATH);
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string earlier = sanitizer != nullptr && *sanitizer != '\0' ? std::string(sanitizer) + ":" : "";
  limits.environment.push_back("ASAN_OPTIONS=" + earlier + "verify_asan_link_order=0");
  return limits;
}

// A shim setting that makes a call fail with the errno value.
inline std::string failingWith(const char* variable, int error) {
  return std::string(variable) + "=" + std::to_string(error);
}
