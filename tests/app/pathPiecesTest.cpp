#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pathPieces.h"

namespace {

struct piecesCase {
  std::string path;
  std::vector<std::string> pieces;
  std::string type;  // last piece
  std::string base;  // first piece
};

TEST(pathPieces, splitsAtEveryDot) {
  const std::vector<piecesCase> cases = {
      {"/data/set1/particles.mrcs", {"/data/set1/particles", "mrcs"}, "mrcs", "/data/set1/particles"},
      {"stack.mrcs.", {"stack", "mrcs"}, "mrcs", "stack"},
      {"stack", {"stack"}, "stack", "stack"},
      {"mrc", {"mrc"}, "mrc", "mrc"},
      {"./aligned.mrcs", {"", "/aligned", "mrcs"}, "mrcs", ""},
      {"../run2/aligned.mrcs", {"", "", "/run2/aligned", "mrcs"}, "mrcs", ""},
      {"/data/set1.2/out.mrcs", {"/data/set1", "2/out", "mrcs"}, "mrcs", "/data/set1"},
      {"a..b", {"a", "", "b"}, "b", "a"},
      {"a..", {"a", ""}, "", "a"},
      {".", {""}, "", ""},
      {"", {}, "", ""},
  };
  for (const piecesCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(pathPieces(c.path), c.pieces);
    EXPECT_EQ(inputType(c.path), c.type);
    EXPECT_EQ(outputBase(c.path), c.base);
  }
}

}  // namespace
