#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "align/phi.h"
#include "core/imageReal.h"
#include "core/sizeInt.h"

// Stand-in alignment methods of the three forms that record every call, so the
// tests can see which images met in which order and which parameters came
// through. Call k returns answers[k % answers.size()] ({0, 0, 0} when empty).

// The three forms of method a stack-level function can be given.
enum class methodForm { plain, peak, shape };

inline const char* formName(methodForm f) {
  switch (f) {
    case methodForm::plain:
      return "plain";
    case methodForm::peak:
      return "peak";
    default:
      return "shape";
  }
}

// The parameters every test hands over; distinct values, so a swap shows.
constexpr int32_t stubLowWidth = 9;
constexpr int32_t stubHighWidth = 3;
constexpr float stubThreshold = 0.25f;
constexpr bool stubFine = true;

struct recordedCall {
  imageReal<float> fixed;
  imageReal<float> moving;
  methodForm form = methodForm::plain;
  int32_t lowWidth = 0;
  int32_t highWidth = 0;
  float threshold = 0.0f;
  bool fine = false;
};

struct methodRecorder {
  std::vector<recordedCall> calls;
  std::vector<phi> answers;

  phi answer(recordedCall call) {
    calls.push_back(std::move(call));
    if (answers.empty()) return phi{};
    return answers[(calls.size() - 1) % answers.size()];
  }
};

inline methodRecorder& recorder() {
  static methodRecorder r;
  return r;
}

// Clears the calls and sets what the stubs return.
inline void resetRecorder(std::vector<phi> answers) {
  recorder().calls.clear();
  recorder().answers = std::move(answers);
}

inline phi plainStub(const imageReal<float>& fixed, const imageReal<float>& moving) {
  return recorder().answer({fixed, moving, methodForm::plain, 0, 0, 0.0f, false});
}

inline phi peakStub(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t highWidth, bool fine) {
  return recorder().answer({fixed, moving, methodForm::peak, 0, highWidth, 0.0f, fine});
}

inline phi shapeStub(const imageReal<float>& fixed, const imageReal<float>& moving, int32_t lowWidth, int32_t highWidth,
                     float threshold, bool fine) {
  return recorder().answer({fixed, moving, methodForm::shape, lowWidth, highWidth, threshold, fine});
}

// Every recorded call came through the given form with the stub parameters.
inline void expectParametersPassed(methodForm form) {
  for (const recordedCall& c : recorder().calls) {
    EXPECT_EQ(c.form, form);
    EXPECT_EQ(c.lowWidth, form == methodForm::shape ? stubLowWidth : 0);
    EXPECT_EQ(c.highWidth, form == methodForm::plain ? 0 : stubHighWidth);
    EXPECT_EQ(c.threshold, form == methodForm::shape ? stubThreshold : 0.0f);
    EXPECT_EQ(c.fine, form != methodForm::plain && stubFine);
  }
}

// Same shape and bit-for-bit the same values (NaN never occurs here).
inline ::testing::AssertionResult sameImage(const imageReal<float>& a, const imageReal<float>& b) {
  if (a.shape[0] != b.shape[0] || a.shape[1] != b.shape[1] || a.data.size != b.data.size)
    return ::testing::AssertionFailure() << "shapes differ";
  for (sizeInt k = 0; k < a.data.size; ++k)
    if (a.data.data[k] != b.data.data[k])
      return ::testing::AssertionFailure() << "value " << k << ": " << a.data.data[k] << " vs " << b.data.data[k];
  return ::testing::AssertionSuccess();
}
