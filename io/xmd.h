#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/stackReal.h"
#include "io/imageName.h"

// Reads an XMD image list: five header lines, then one image name a
// line ("number@path") up to the first line that is not one. Every distinct
// path is read once as an MRC file; the named images come back in list order
// and their names are appended to `names`. A list without image lines gives a
// stack of shape (0, 0, 0).
stackReal<float> readXMD(const std::string& path, std::vector<std::string>& names);

// The MRC file that readXMD opens for an image name it made: the path after
// the at sign, less one trailing blank.
std::string listedFile(const std::string& name);

// Writes the parameter table to base + "_alignment.xmd": the fixed ten-line
// header, then the rows unchanged, each with a line feed.
void writeXMD(const std::vector<std::string>& rows, const std::string& base);

// The same lines into a stream, for a table written with other files as one
// set (see fileSet).
void writeXMD(const std::vector<std::string>& rows, std::ostream& out);
