/*
 * Escapes each control byte of a path so a message shows it literally, and copies every other byte
 * unchanged.
 */
#include "io/printablePath.h"

std::string printablePath(const std::string& path) {
  static const char hexDigits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(path.size());
  for (const char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += "\\x";
      // High half of the byte first, then the low half: byte 0x1b becomes \x1B.
      shown += hexDigits[byte >> 4];
      shown += hexDigits[byte & 0x0f];
    }
  }
  return shown;
}
