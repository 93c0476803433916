#include "io/xmd.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "core/baseException.h"
#include "core/imageReal.h"
#include "io/mrcFile.h"
#include "io/printablePath.h"
#include "io/split.h"
#include "io/wholeFile.h"

namespace {

// The header lines of a list are skipped whatever they hold.
constexpr int headerLinesSkipped = 5;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Decimal reading as the C library does it: leading white space, an optional
// sign, the digits up to the first non-digit; no digits give 0, and leading
// zeros do not make it octal. A value beyond 32 bits saturates, so it still
// lands outside every file's image range instead of wrapping into it.
int32_t imageNumber(const std::string& text) {
  size_t k = 0;
  while (k < text.size() && isSpace(text[k])) ++k;
  bool negative = false;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) {
    negative = text[k] == '-';
    ++k;
  }
  constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
  int64_t value = 0;
  for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
    value = value * 10 + (text[k] - '0');
    if (value > limit) value = limit;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// The path opened for a path text: only one trailing blank is dropped; the
// text itself (used as the key and in the names) keeps it.
std::string openedPath(const std::string& pathText) {
  if (!pathText.empty() && pathText.back() == ' ') return pathText.substr(0, pathText.size() - 1);
  return pathText;
}

}  // namespace

std::string listedFile(const std::string& name) {
  const std::string::size_type at = name.find('@');
  return openedPath(at == std::string::npos ? name : name.substr(at + 1));
}

stackReal<float> readXMD(const std::string& path, std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> lines;
  {
    // Only the line feed ends a line; a carriage return stays in the text.
    std::ifstream in(path);
    if (!in.is_open()) throw baseException("Error: Unable to open txt file!");
    std::string line;
    for (int skipped = 0; skipped < headerLinesSkipped && std::getline(in, line); ++skipped) {
    }
    while (std::getline(in, line)) {
      std::vector<std::string> parts = split(line, '@');
      if (parts.size() != 2) break;
      names.push_back(parts[0] + "@" + parts[1]);
      lines.emplace_back(std::move(parts[0]), std::move(parts[1]));
    }
    // A read error (a folder opens but cannot be read) is not an empty list.
    if (in.bad()) throw baseException("Error: Unable to open txt file!");
  }
  if (lines.empty()) return stackReal<float>();
  // image2Stack takes a 32-bit count.
  if (lines.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw baseException("Error: Index out of range!");

  // std::string orders by unsigned bytes, so the files are read in byte order
  // of their path texts and the first missing one in that order is reported.
  std::set<std::string> distinct;
  for (const auto& entry : lines) distinct.insert(entry.second);
  std::map<std::string, stackReal<float>> stacks;
  for (const std::string& pathText : distinct) {
    mrcFile file;
    file.read(openedPath(pathText));
    stacks.emplace(pathText, std::move(file.dataReal));
  }

  std::vector<imageReal<float>> images;
  images.reserve(lines.size());
  for (const auto& entry : lines) {
    const int32_t k = imageNumber(entry.first);
    const stackReal<float>& stack = stacks.at(entry.second);
    const int64_t count = stack.shape[0];
    const int64_t values = static_cast<int64_t>(stack.shape[1]) * static_cast<int64_t>(stack.shape[2]);
    // k·rows·cols > size, tested by division so that it cannot overflow; the
    // count test also refuses k beyond the images of a file of empty images.
    const bool pastEnd = values > 0 && int64_t(k) > static_cast<int64_t>(stack.data.size) / values;
    if (k < 1 || pastEnd || int64_t(k) > count) throw baseException("Error: Index out of range!");
    images.push_back(stack.pieceGet(static_cast<sizeInt>(k) - 1));
  }
  return image2Stack(images.data(), static_cast<int32_t>(images.size()));
}

void writeXMD(const std::vector<std::string>& rows, std::ostream& out) {
  static const char* const header[] = {"# XMIPP_STAR_1 * ", "# ",       "data_noname", "loop_",  " _image",
                                       " _shiftX",          " _shiftY", " _anglePsi",  " _flip", " _maxCC"};
  // A stream that fails ignores the rest and fails the write.
  for (const char* line : header) out << line << '\n';
  for (const std::string& row : rows) out << row << '\n';
}

void writeXMD(const std::vector<std::string>& rows, const std::string& base) {
  const std::string fileName = base + "_alignment.xmd";
  // The table appears only once it is whole, so its lines need no flushing
  // one by one; a table that cannot be written is reported instead of being
  // lost.
  const writeOutcome outcome =
      writeWholeFile(fileName, wholeFileOptions(), [&rows](std::ostream& out) { writeXMD(rows, out); });
  if (!outcome) throw baseException(unableToWrite("XMD", fileName, outcome.failure));
}
