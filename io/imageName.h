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

// What keeps a name out of one field of a table row, however it is quoted: a
// line feed or a carriage return (STAR readers end a line at either, so the
// row would break), or both quote kinds (no quote is left to enclose it).
enum class nameFieldFault { none, lineBreak, bothQuotes };
nameFieldFault imageNameFieldFault(const std::string& name);

// The name as the _image field of a table row, quoted as the STAR format
// quotes a value so that readers splitting the row at white space get one
// field: a name holding white space (a blank, a tab, a vertical tab or a form
// feed) or a quote goes in single quotes, or in double quotes when it holds a
// single quote; every other name stays exactly as it is. A name with a fault
// is refused ("Error: The image name <name> cannot be one field of a table
// row!").
std::string imageNameField(const std::string& name);
