/*
 * Checks that a boundMethod made by each factory behaves exactly like calling the method with its
 * parameters spelled out. Each case runs the same work twice, once through the form's own
 * reference, refinement or outInfo overload and once through the overload taking the bound method,
 * with a recording stub reset to the same scripted answers before each run. The recorded calls,
 * the resulting images and the written tables of the two runs must match.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "align/boundMethod.h"
#include "align/parameterRows.h"
#include "align/reference.h"
#include "align/refinement.h"
#include "tests/align/alignTestImages.h"
#include "tests/align/recordingMethods.h"
#include "tests/support/scratchFolderTest.h"

namespace {

// Resetting to these answers before both runs of a pair lets both see the same answers in the same
// order, so any difference comes from the route taken.
const std::vector<phi> stubAnswers = {{90.0, 1.0, -2.0}, {0.0, 2.0, 3.0}, {12.5, -1.0, 1.0}};

// One form: its stub bound with the stub parameters, and the overloads of the
// form itself called with the same stub and parameters.
struct formCase {
  methodForm form;
  boundMethod bound;
  std::function<imageReal<float>(const stackReal<float>&)> reference;
  std::function<void(stackReal<float>&, imageReal<float>&, bool)> refinement;
  std::function<void(const stackReal<float>&, const imageReal<float>&, std::vector<std::string>, const std::string&)>
      outInfo;
};

const std::vector<formCase>& formCases() {
  // Built once on first use; the lambdas capture nothing and pass the shared stub parameters, so
  // the form and bound calls differ only in the overload used.
  static const std::vector<formCase> cases = {
      {methodForm::plain, boundMethod::direct(plainStub),
       [](const stackReal<float>& s) { return reference(s, plainStub); },
       [](stackReal<float>& s, imageReal<float>& r, bool u) { refinement(s, r, plainStub, u); },
       [](const stackReal<float>& s, const imageReal<float>& r, std::vector<std::string> n, const std::string& b) {
         outInfo(s, r, plainStub, n, b);
       }},
      {methodForm::peak, boundMethod::peak(peakStub, stubHighWidth, stubFine),
       [](const stackReal<float>& s) { return reference(s, peakStub, stubHighWidth, stubFine); },
       [](stackReal<float>& s, imageReal<float>& r, bool u) { refinement(s, r, peakStub, stubHighWidth, stubFine, u); },
       [](const stackReal<float>& s, const imageReal<float>& r, std::vector<std::string> n, const std::string& b) {
         outInfo(s, r, peakStub, n, b, stubHighWidth, stubFine);
       }},
      {methodForm::shape, boundMethod::shape(shapeStub, stubLowWidth, stubHighWidth, stubThreshold, stubFine),
       [](const stackReal<float>& s) {
         return reference(s, shapeStub, stubLowWidth, stubHighWidth, stubThreshold, stubFine);
       },
       [](stackReal<float>& s, imageReal<float>& r, bool u) {
         refinement(s, r, shapeStub, stubLowWidth, stubHighWidth, stubThreshold, stubFine, u);
       },
       [](const stackReal<float>& s, const imageReal<float>& r, std::vector<std::string> n, const std::string& b) {
         outInfo(s, r, shapeStub, n, b, stubLowWidth, stubHighWidth, stubThreshold, stubFine);
       }},
  };
  return cases;
}

// Distinct off-centre images, so that alignment, averaging and centring all
// change them.
stackReal<float> smallStack(int count) {
  std::vector<imageReal<float>> images;
  // Shifts of k % 3 + 1 down and -(k % 4) - 1 right: 3 and 4 share no factor, so pairs repeat only
  // every 12 images, e.g. k = 0 gives (1, -1), k = 3 gives (1, -4).
  for (int k = 0; k < count; ++k) images.push_back(circularShift(blobImage(16, 16), k % 3 + 1, -(k % 4) - 1));
  return image2Stack(images.data(), count);
}

// The calls of the run just made, the recorder cleared for the next one.
std::vector<recordedCall> takeCalls() {
  std::vector<recordedCall> calls = recorder().calls;
  resetRecorder(stubAnswers);
  return calls;
}

void expectSameCalls(const std::vector<recordedCall>& viaForm, const std::vector<recordedCall>& viaBound) {
  // The ASSERT stops on a length mismatch, so the loop never indexes past the shorter list.
  ASSERT_EQ(viaForm.size(), viaBound.size());
  for (size_t k = 0; k < viaForm.size(); ++k) {
    SCOPED_TRACE("call " + std::to_string(k));
    EXPECT_TRUE(sameImage(viaForm[k].fixed, viaBound[k].fixed));
    EXPECT_TRUE(sameImage(viaForm[k].moving, viaBound[k].moving));
    EXPECT_EQ(viaForm[k].form, viaBound[k].form);
    EXPECT_EQ(viaForm[k].lowWidth, viaBound[k].lowWidth);
    EXPECT_EQ(viaForm[k].highWidth, viaBound[k].highWidth);
    EXPECT_EQ(viaForm[k].threshold, viaBound[k].threshold);
    EXPECT_EQ(viaForm[k].fine, viaBound[k].fine);
  }
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(boundMethod, eachFactoryCallsItsFunctionWithExactlyItsParameters) {
  const imageReal<float> fixed = blobImage(8, 8);
  const imageReal<float> moving = distinctImage(8, 8);
  for (const formCase& c : formCases()) {
    SCOPED_TRACE(formName(c.form));
    // One scripted answer: the single recorded call must be the one the bound method made, and its
    // result must be exactly that answer.
    resetRecorder({{12.5, -1.0, 2.0}});
    const phi p = c.bound(fixed, moving);
    ASSERT_EQ(recorder().calls.size(), 1u);
    EXPECT_TRUE(sameImage(recorder().calls[0].fixed, fixed));
    EXPECT_TRUE(sameImage(recorder().calls[0].moving, moving));
    expectParametersPassed(c.form);
    EXPECT_EQ(p.angle, 12.5);
    EXPECT_EQ(p.rowShift, -1.0);
    EXPECT_EQ(p.colShift, 2.0);
  }
}

TEST(boundReference, isTheSameAsThroughTheForm) {
  const stackReal<float> stack = smallStack(5);
  for (const formCase& c : formCases()) {
    SCOPED_TRACE(formName(c.form));
    resetRecorder(stubAnswers);
    const imageReal<float> viaForm = c.reference(stack);
    const std::vector<recordedCall> formCalls = takeCalls();
    // Through the bound method; its calls must match the form's one by one, and so must the
    // averaged image.
    const imageReal<float> viaBound = reference(stack, c.bound);
    expectSameCalls(formCalls, takeCalls());
    EXPECT_TRUE(sameImage(viaForm, viaBound));
  }
}

TEST(boundRefinement, isTheSameAsThroughTheForm) {
  for (const formCase& c : formCases()) {
    for (const bool update : {true, false}) {
      SCOPED_TRACE(std::string(formName(c.form)) + (update ? " with update" : " without update"));
      // Both runs start from equal copies, since refinement changes the stack and the reference in
      // place; twelve images cover every shift pair of smallStack once.
      stackReal<float> formStack = smallStack(12);
      stackReal<float> boundStack = formStack;
      imageReal<float> formRef = blobImage(16, 16);
      imageReal<float> boundRef = formRef;
      resetRecorder(stubAnswers);
      c.refinement(formStack, formRef, update);
      const std::vector<recordedCall> formCalls = takeCalls();
      refinement(boundStack, boundRef, c.bound, update);
      expectSameCalls(formCalls, takeCalls());
      EXPECT_TRUE(sameImage(formRef, boundRef));
      for (sizeInt i = 0; i < formStack.count(); ++i)
        EXPECT_TRUE(sameImage(formStack.pieceGet(i), boundStack.pieceGet(i)));
    }
  }
}

class boundTable : public scratchFolderTest {};

TEST_F(boundTable, isTheSameAsThroughTheForm) {
  const stackReal<float> stack = smallStack(3);
  const imageReal<float> ref = blobImage(16, 16);
  // Image names in the number@path form of an XMD list.
  const std::vector<std::string> names = {"000001@a.mrcs", "000002@a.mrcs", "000003@a.mrcs"};
  for (const formCase& c : formCases()) {
    SCOPED_TRACE(formName(c.form));
    resetRecorder(stubAnswers);
    c.outInfo(stack, ref, names, at("form"));
    const std::vector<recordedCall> formCalls = takeCalls();
    outInfo(stack, ref, c.bound, names, at("bound"));
    expectSameCalls(formCalls, takeCalls());
    const std::string table = fileText(at("form_alignment.xmd"));
    // Two missing tables would both read as empty and compare equal, so the form's table must
    // first be shown to exist.
    EXPECT_NE(table, "");
    EXPECT_EQ(table, fileText(at("bound_alignment.xmd")));
  }
}

}  // namespace
