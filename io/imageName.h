#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An image name is the image number (counting from 1 within its file), the at
// sign and the path of the MRC file that holds the image, with nothing between.

// The text with "0" characters put in front until it is at least n characters
// long; a longer text, or a negative n, leaves it unchanged.
std::string zfill(const std::string& text, int32_t n);

// Appends the names of images 1 to n of the file at path, each number padded
// to six digits; appends nothing for n of 0 or less. Entries already in the
// list stay in front.
void generateInfo(const std::string& path, int32_t n, std::vector<std::string>& names);
