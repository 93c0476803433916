#include "align/parameterRows.h"

#include <cstdio>

#include "core/baseException.h"
#include "core/correntropy.h"
#include "io/xmd.h"

namespace {

constexpr const char* fieldGap = "     ";
// The table never flips an image.
constexpr int flipFlag = 0;

// "%f" of any double, however many digits its integer part has.
std::string fixedText(double v) {
  const int length = std::snprintf(nullptr, 0, "%f", v);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%f", v);
  text.resize(static_cast<size_t>(length));
  return text;
}

template <typename alignPair>
void writeRows(const stackReal<float>& stack, const imageReal<float>& ref, const alignPair& align,
               const std::vector<std::string>& names, const std::string& base) {
  const sizeInt count = stack.shape[0];
  if (count > 0 && static_cast<uint64_t>(count) > names.size())
    throw baseException("Error: Fewer image names than images!");
  std::vector<std::string> rows;
  for (sizeInt i = 0; i < count; ++i) {
    const imageReal<float> img = stack.pieceGet(i);
    const phi p = align(ref, img);
    const float score = correntropy(applyPhi(img, p), ref);
    rows.push_back(parameterRow(names[static_cast<size_t>(i)], p, score));
  }
  writeXMD(rows, base);
}

}  // namespace

std::string parameterRow(const std::string& name, const phi& p, float score) {
  return name + fieldGap + fixedText(p.colShift) + fieldGap + fixedText(p.rowShift) + fieldGap + fixedText(p.angle) +
         fieldGap + std::to_string(flipFlag) + fieldGap + fixedText(static_cast<double>(score)) + " ";
}

void outInfo(const stackReal<float>& stack, const imageReal<float>& ref, alignMethod method,
             std::vector<std::string> names, const std::string& base) {
  writeRows(
      stack, ref, [method](const imageReal<float>& a, const imageReal<float>& b) { return method(a, b); }, names, base);
}

void outInfo(const stackReal<float>& stack, const imageReal<float>& ref, alignMethodPeak method,
             std::vector<std::string> names, const std::string& base, int32_t highWidth, bool fine) {
  writeRows(
      stack, ref, [=](const imageReal<float>& a, const imageReal<float>& b) { return method(a, b, highWidth, fine); },
      names, base);
}

void outInfo(const stackReal<float>& stack, const imageReal<float>& ref, alignMethodShape method,
             std::vector<std::string> names, const std::string& base, int32_t lowWidth, int32_t highWidth,
             float threshold, bool fine) {
  writeRows(
      stack, ref,
      [=](const imageReal<float>& a, const imageReal<float>& b) {
        return method(a, b, lowWidth, highWidth, threshold, fine);
      },
      names, base);
}
