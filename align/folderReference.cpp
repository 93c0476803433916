#include "align/folderReference.h"

#include "align/centerImage.h"
#include "align/phi.h"
#include "core/baseException.h"
#include "io/fileSystem.h"

namespace {

void refuseEmpty(const fileStack& stack) {
  if (stack.count <= 0) throw baseException("Error: Stack is empty!");
}

// The working folder gives way to the generation just written.
void switchGenerations(const fileStack& next) {
  if (pathExists(next.dir)) removeFolder(next.dir);
  // Not tested by itself: a renaming that fails leaves auxDir in place, so
  // making it again below fails and reports it.
  renameFolder(next.auxDir, next.dir);
  if (!makeFolder(next.auxDir)) throw baseException("Error: Unable to create aux folder for file stacks!");
}

// One generation: floor(n / 2) averages from n images.
fileStack halve(const fileStack& level, alignMethod method) {
  fileStack next(level.dir, level.auxDir);
  for (int32_t i = 0; i < level.count; i += 2) {
    const imageReal<float> first = level.pieceGet(i);
    // Compared in 64 bits: i + 1 must not wrap at the top of the range.
    if (int64_t(i) + 1 >= level.count) break;
    const imageReal<float> second = level.pieceGet(i + 1);
    const phi p = method(first, second);
    imageReal<float> average = (first + applyPhi(second, p)) * 0.5f;
    if (i % 10 == 0) average = centerImage(average);
    next.append(average);
  }
  switchGenerations(next);
  return next;
}

}  // namespace

imageReal<float> initReference(const fileStack& stack) {
  refuseEmpty(stack);
  imageReal<float> sum(stack.rows, stack.cols);
  for (int32_t i = 0; i < stack.count; ++i) sum = sum + stack.pieceGet(i);
  // Float sum, then one float division: no double accumulator.
  return centerImage(sum / static_cast<float>(stack.count));
}

// The generations run in a loop rather than by recursion: the result is the
// same, and every generation of two or more images has at least one, so the
// loop ends after about log2(count) generations.
imageReal<float> reference(const fileStack& stack, alignMethod method) {
  refuseEmpty(stack);
  if (stack.count == 1) return stack.pieceGet(0);
  fileStack level = halve(stack, method);
  while (level.count > 1) level = halve(level, method);
  return level.pieceGet(0);
}
