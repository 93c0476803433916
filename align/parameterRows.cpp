/*
 * Formats the alignment parameter table and writes it. parameterRows aligns each stack image to
 * the reference again, scores the aligned image with correntropy and formats one row through
 * parameterRow. Every outInfo overload wraps its method form into a boundMethod and reaches the
 * one writer, writeXMD.
 */
#include "align/parameterRows.h"

#include <cstdio>
#include <utility>

#include "core/baseException.h"
#include "core/correntropy.h"
#include "io/imageName.h"
#include "io/xmd.h"

namespace {

constexpr const char* fieldGap = "     ";
// The table never flips an image.
constexpr int flipFlag = 0;

// "%f" of any double, however many digits its integer part has.
std::string fixedText(double v) {
  // The size query with a null buffer returns the length without the terminator. The buffer gets
  // one more byte for it, which the resize then drops: 3.5 gives "3.500000", length 8, buffer 9.
  const int length = std::snprintf(nullptr, 0, "%f", v);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%f", v);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

std::string parameterRow(const std::string& name, const phi& p, float score) {
  // The column shift comes before the row shift, so the first numeric field is the column.
  return imageNameField(name) + fieldGap + fixedText(p.colShift) + fieldGap + fixedText(p.rowShift) + fieldGap +
         fixedText(p.angle) + fieldGap + std::to_string(flipFlag) + fieldGap + fixedText(static_cast<double>(score)) +
         " ";
}

std::vector<std::string> parameterRows(const stackReal<float>& stack, const imageReal<float>& ref,
                                       const boundMethod& method, const std::vector<std::string>& names) {
  const sizeInt count = stack.shape[0];
  // An empty stack passes even with no names. Otherwise the count is compared unsigned, only after
  // it is known to be positive.
  if (count > 0 && static_cast<uint64_t>(count) > names.size())
    throw baseException("Error: Fewer image names than images!");
  std::vector<std::string> rows;
  for (sizeInt i = 0; i < count; ++i) {
    const imageReal<float> img = stack.pieceGet(i);
    const phi p = method(ref, img);
    const float score = correntropy(applyPhi(img, p), ref);
    rows.push_back(parameterRow(names[static_cast<size_t>(i)], p, score));
  }
  return rows;
}

void outInfo(const stackReal<float>& stack, const imageReal<float>& ref, const boundMethod& method,
             std::vector<std::string> names, const std::string& base) {
  writeXMD(parameterRows(stack, ref, method, names), base);
}

void outInfo(const stackReal<float>& stack, const imageReal<float>& ref, alignMethod method,
             std::vector<std::string> names, const std::string& base) {
  // names was taken by value, so it is moved on rather than copied again.
  outInfo(stack, ref, boundMethod::direct(method), std::move(names), base);
}

void outInfo(const stackReal<float>& stack, const imageReal<float>& ref, alignMethodPeak method,
             std::vector<std::string> names, const std::string& base, int32_t highWidth, bool fine) {
  outInfo(stack, ref, boundMethod::peak(method, highWidth, fine), std::move(names), base);
}

void outInfo(const stackReal<float>& stack, const imageReal<float>& ref, alignMethodShape method,
             std::vector<std::string> names, const std::string& base, int32_t lowWidth, int32_t highWidth,
             float threshold, bool fine) {
  outInfo(stack, ref, boundMethod::shape(method, lowWidth, highWidth, threshold, fine), std::move(names), base);
}
