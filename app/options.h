#pragma once

#include <cstdint>
#include <map>
#include <string>

// Option text (with its leading "-") to the value exactly as typed. Ordered by
// key; one entry per option, the first value given wins.
using optionMap = std::map<std::string, std::string>;

// Scans the command line into options. Returns true when the usage text was
// printed (the caller then ends the run with status 0), false when a task is to
// be run. Refusals are thrown as baseException. The values are not examined.
bool getParams(int32_t argc, const char* const* argv, optionMap& options);
