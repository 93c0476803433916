#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// Two files' bytes, compared byte for byte. A failure tells the sizes and
// the first offset that differs instead of printing whole binary files.
inline testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  const auto differ =
      std::mismatch(actual.begin(), actual.begin() + std::min(actual.size(), expected.size()), expected.begin());
  return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                     << " were expected, first differing at byte " << (differ.first - actual.begin())
                                     << (actual.size() < 64 ? " (\"" + actual + "\")" : std::string());
}
