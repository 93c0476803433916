/*
 * Checks the three readers of numeric option values: integers read as strtol reads them in base
 * 10, floats read as strtof reads them, and radii that are integers no lower than -1. Each
 * accepted case compares the value returned. Each refused case compares the exact thrown message,
 * which ends in the help hint. SCOPED_TRACE tags every failure with the input text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/numberOption.h"
#include "tests/support/thrownMessage.h"

namespace {

// Every refusal message is the error sentence, then this hint, then a newline.
constexpr const char* helpTail = " Use -h to see commandline instructions.\n";

// Reading is base 10. Leading blanks and a sign are taken and trailing text is ignored. "0x10"
// stops at the x and gives 0, "08" is not read as octal, and "4.9" stops at the point and gives 4.
TEST(integerOption, readsLikeStrtol) {
  // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit an
  // int.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"6", 6},
      {"  12", 12},
      {"\t-3", -3},
      {"+7", 7},
      {"12px", 12},
      {"0x10", 0},
      {"08", 8},
      {"4.9", 4},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(integerOption("-wh", c.first), c.second);
  }
}

struct refusalCase {
  std::string value;
  std::string message;
};

// Text with no leading digits is "not a number": the empty string, a lone blank, a lone sign, or
// letters first. Any value outside the int32 range is "does not fit", even one far beyond what a
// long holds.
TEST(integerOption, refusesNoDigitsAndValuesBeyond32Bits) {
  const std::vector<refusalCase> cases = {
      {"", "Error: Value of -wl is not a number!"},
      {"abc", "Error: Value of -wl is not a number!"},
      {"px12", "Error: Value of -wl is not a number!"},
      {"-", "Error: Value of -wl is not a number!"},
      {" ", "Error: Value of -wl is not a number!"},
      {"2147483648", "Error: Value of -wl does not fit a 32-bit integer!"},
      {"-2147483649", "Error: Value of -wl does not fit a 32-bit integer!"},
      {"99999999999999999999999", "Error: Value of -wl does not fit a 32-bit integer!"},
  };
  for (const refusalCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(thrownMessage([&] { integerOption("-wl", c.value); }), c.message + helpTail);
  }
}

// Trailing text after the number is ignored, so "-2.25x" gives -2.25, and a leading point is
// accepted. 3.4e38 is just under the float maximum and still reads.
TEST(floatOption, readsLikeStrtof) {
  const std::vector<std::pair<std::string, float>> cases = {
      {"0.5", 0.5f}, {" 1e-05", 1e-05f}, {"-2.25x", -2.25f},  {"3", 3.0f},
      {".1", 0.1f},  {"0", 0.0f},        {"3.4e38", 3.4e38f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(floatOption("-th", c.first), c.second);
  }
}

// The words strtof reads for NaN and the infinities are no finite number.
TEST(floatOption, refusesNoNumberOverflowAndUnderflow) {
  // 1e39 and -1e39 overflow a float and 1e-50 underflows it; all three give the "does not fit"
  // message. Text that starts with a letter, such as "e5" or "x1", is not a number.
  const std::vector<refusalCase> cases = {
      {"", "Error: Value of -th is not a number!"},           {"x1", "Error: Value of -th is not a number!"},
      {"e5", "Error: Value of -th is not a number!"},         {"1e39", "Error: Value of -th does not fit a float!"},
      {"-1e39", "Error: Value of -th does not fit a float!"}, {"1e-50", "Error: Value of -th does not fit a float!"},
      {"nan", "Error: Value of -th is not a number!"},        {"-NAN", "Error: Value of -th is not a number!"},
      {"nan(1)", "Error: Value of -th is not a number!"},     {"inf", "Error: Value of -th is not a number!"},
      {"Infinity", "Error: Value of -th is not a number!"},   {" -inf", "Error: Value of -th is not a number!"},
  };
  for (const refusalCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(thrownMessage([&] { floatOption("-th", c.value); }), c.message + helpTail);
  }
}

// -1 is the lowest accepted value. As with integerOption, trailing text is dropped, so "-1px"
// reads as -1.
TEST(radiusOption, takesMinusOneAndEveryRadius) {
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"-1", -1}, {"0", 0}, {" 6", 6}, {"-1px", -1}, {"2147483647", 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(radiusOption("-wh", c.first), c.second);
  }
}

// The 32-bit range check comes before the lower bound. "-2147483648" fits and is then refused as
// below -1, while "-2147483649" is refused for not fitting.
TEST(radiusOption, refusesValuesBelowMinusOneAndWhatNoIntegerIs) {
  const std::vector<refusalCase> cases = {
      {"-2", "Error: Value of -wh is below -1!"},
      {"-2147483648", "Error: Value of -wh is below -1!"},
      {"abc", "Error: Value of -wh is not a number!"},
      {"-2147483649", "Error: Value of -wh does not fit a 32-bit integer!"},
  };
  for (const refusalCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(thrownMessage([&] { radiusOption("-wh", c.value); }), c.message + helpTail);
  }
}

}  // namespace
