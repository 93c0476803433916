#pragma once

#include <cstdint>
#include <string>

// Number options are read the way strtol and strtof read them: leading white
// space is skipped, a sign and the longest number that follows are taken, and
// whatever stands behind the number is ignored ("12px" is 12). A value without
// a number, or one that does not fit the type, is refused with a message that
// names the option.

// A decimal integer in the 32-bit range.
int32_t integerOption(const std::string& option, const std::string& value);

// An integer radius as integerOption reads it: -1, which leaves the radius
// to the method, or one that is not negative.
int32_t radiusOption(const std::string& option, const std::string& value);

// A finite float; a value whose magnitude overflows or underflows a float is
// refused, and the words strtof takes for NaN and the infinities count as no
// number.
float floatOption(const std::string& option, const std::string& value);
