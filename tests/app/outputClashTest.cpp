/*
 * Tests how output paths are compared with each other and with input paths before a run writes
 * anything. The fixture fills a scratch folder with two real files, a subfolder, hard and symbolic
 * links to them, symbolic links to files that do not exist yet, and a two-link loop. sameFile is
 * checked in both argument orders on each pair. refuseClashingOutputs is checked on outputs passed
 * through resolveOutputs, both for which clash it reports and for silence when there is none.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/outputClash.h"
#include "tests/support/scratchFolderTest.h"
#include "tests/support/thrownMessage.h"

namespace {

class outputClash : public scratchFolderTest {
protected:
  void SetUp() override {
    // The base set-up runs first because at() builds paths inside the scratch folder it makes.
    scratchFolderTest::SetUp();
    // Different one-byte contents keep a.mrcs and b.mrcs distinct files.
    std::ofstream(at("a.mrcs")) << "a";
    std::ofstream(at("b.mrcs")) << "b";
    std::filesystem::create_directory(at("sub"));
    // hard.mrcs shares a.mrcs's file. soft.mrcs and subLink reach a.mrcs and sub through symbolic
    // links.
    std::filesystem::create_hard_link(at("a.mrcs"), at("hard.mrcs"));
    std::filesystem::create_symlink(at("a.mrcs"), at("soft.mrcs"));
    std::filesystem::create_directory_symlink(at("sub"), at("subLink"));
    // Links to files that are not there yet: writing them makes their target.
    std::filesystem::create_symlink("new.mrcs", at("toNew.mrcs"));
    // The relative target is read from inside sub, so it names new.mrcs in the scratch folder
    // itself.
    std::filesystem::create_symlink("../new.mrcs", at("sub/upToNew.mrcs"));
    std::filesystem::create_symlink(at("sub/new.mrcs"), at("toSubNew.mrcs"));
    std::filesystem::create_symlink("toNew.mrcs", at("toToNew.mrcs"));
    // loopA and loopB point at each other, so following them never reaches a file.
    std::filesystem::create_symlink("loopB.mrcs", at("loopA.mrcs"));
    std::filesystem::create_symlink("loopA.mrcs", at("loopB.mrcs"));
  }
};

TEST_F(outputClash, sameFileByIdentityOrByNameInOneFolder) {
  struct pathCase {
    std::string a, b;
    bool same;
  };
  // Two existing paths are the same when they name one file. A path that does not exist is
  // compared by folder and name, with the folder resolved through links and ".." when that folder
  // exists.
  const std::vector<pathCase> cases = {
      {at("a.mrcs"), at("a.mrcs"), true},
      {at("a.mrcs"), at("b.mrcs"), false},
      {at("a.mrcs"), at("hard.mrcs"), true},
      {at("a.mrcs"), at("soft.mrcs"), true},
      {at("a.mrcs"), at("sub/../a.mrcs"), true},
      // Not there yet: the same name in the same folder, however spelt.
      {at("new.mrcs"), at("./new.mrcs"), true},
      {at("new.mrcs"), at("sub/../new.mrcs"), true},
      {at("sub/new.mrcs"), at("subLink/new.mrcs"), true},
      {at("new.mrcs"), at("sub/new.mrcs"), false},
      {at("new.mrcs"), at("other.mrcs"), false},
      {at("a.mrcs"), at("sub/a.mrcs"), false},
      // A folder that is not there either: only the same text is the same.
      {at("none/new.mrcs"), at("none/./new.mrcs"), false},
      {at("none/new.mrcs"), at("none/new.mrcs"), true},
      {"", "x.mrcs", false},
      // Dangling links land on their target, relative ones from their folder.
      {at("toNew.mrcs"), at("new.mrcs"), true},
      {at("sub/upToNew.mrcs"), at("new.mrcs"), true},
      {at("toSubNew.mrcs"), at("subLink/new.mrcs"), true},
      {at("toToNew.mrcs"), at("./new.mrcs"), true},
      {at("toNew.mrcs"), at("sub/new.mrcs"), false},
      // A loop lands nowhere but on itself.
      {at("loopA.mrcs"), at("loopA.mrcs"), true},
      {at("loopA.mrcs"), at("new.mrcs"), false},
  };
  for (const pathCase& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    // Both orders are checked to show that the comparison is symmetric.
    EXPECT_EQ(sameFile(c.a, c.b), c.same);
    EXPECT_EQ(sameFile(c.b, c.a), c.same);
  }
}

TEST_F(outputClash, firstClashInWritingOrderIsReported) {
  // The inputs are labelled so that the messages can name which one would be replaced.
  const std::vector<runFile> inputs = {{"input", at("a.mrcs")}, {"starting reference", at("b.mrcs")}};
  // The final reference is free, so the clash reported is the aligned stack's: soft.mrcs reaches
  // a.mrcs, and both paths appear as given.
  EXPECT_EQ(thrownMessage([&] {
              refuseClashingOutputs(
                  resolveOutputs({{"final reference", at("x_ref.mrcs")}, {"aligned stack", at("soft.mrcs")}}), inputs);
            }),
            "Error: The aligned stack " + at("soft.mrcs") + " would replace the input " + at("a.mrcs") +
                "! Use -h to see commandline instructions.\n");
  // Both outputs are b.mrcs, yet the message reports the final reference against the starting
  // reference. That output's clash with an input is reported rather than the two outputs being one
  // file.
  EXPECT_EQ(thrownMessage([&] {
              refuseClashingOutputs(
                  resolveOutputs({{"final reference", at("b.mrcs")}, {"aligned stack", at("b.mrcs")}}), inputs);
            }),
            "Error: The final reference " + at("b.mrcs") + " would replace the starting reference " + at("b.mrcs") +
                "! Use -h to see commandline instructions.\n");
  // n.mrcs does not exist. It and ./n.mrcs are the same name in the same folder, so the two
  // outputs would be one file.
  EXPECT_EQ(thrownMessage([&] {
              refuseClashingOutputs(
                  resolveOutputs({{"final reference", at("n.mrcs")}, {"aligned stack", at("./n.mrcs")}}), inputs);
            }),
            "Error: The final reference " + at("n.mrcs") + " and the aligned stack " + at("./n.mrcs") +
                " would be one file! Use -h to see commandline instructions.\n");
  // With no clash, nothing is thrown and nothing is written to standard error.
  testing::internal::CaptureStderr();
  refuseClashingOutputs(resolveOutputs({{"final reference", at("x_ref.mrcs")}, {"aligned stack", at("x.mrcs")}}),
                        inputs);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
