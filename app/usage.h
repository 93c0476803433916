#pragma once

#include <ostream>

// Writes the usage text of this program (34 lines with terminal colour
// sequences), flushing after every line. The examples name this build's program.
void writeUsage(std::ostream& out);
