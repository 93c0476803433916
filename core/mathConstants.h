#pragma once

// The one double value of pi that the tree uses, so that every angle
// conversion rounds alike.
constexpr double pi = 3.14159265358979323846;
