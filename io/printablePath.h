#pragma once

#include <string>

// A path or image name as a message shows it: each control byte (below 0x20,
// and 0x7f) becomes a backslash escape, \r, \n and \t for those three and
// \xNN with upper-case hex digits for the others, so that a carriage return
// kept from a list saved with CRLF line ends cannot move the terminal's cursor
// over the message. Every other byte, a backslash or UTF-8 included, is kept:
// an ordinary path reads as it always did.
std::string printablePath(const std::string& path);
