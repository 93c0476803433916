/*
 * Checks the path helpers from app/pathPieces.h against tables of paths, with each row traced
 * under its own path so that a failing row names itself. One table checks pathPieces together with
 * inputType, and the other checks outputBase.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pathPieces.h"

namespace {

struct piecesCase {
  std::string path;
  std::vector<std::string> pieces;
  // This is what inputType returns: the last piece, or an empty string when there is none, as the
  // rows for "a..", "." and "" show.
  std::string type;  // last piece
};

TEST(pathPieces, splitsAtEveryDot) {
  // One trailing dot adds no piece, so "stack.mrcs." gives two pieces, but every other dot does.
  // "a.." gives "a" and "", and each leading dot of "./" or "../" gives an empty piece.
  const std::vector<piecesCase> cases = {
      {"/data/set1/particles.mrcs", {"/data/set1/particles", "mrcs"}, "mrcs"},
      {"stack.mrcs.", {"stack", "mrcs"}, "mrcs"},
      {"stack", {"stack"}, "stack"},
      {"mrc", {"mrc"}, "mrc"},
      {"./aligned.mrcs", {"", "/aligned", "mrcs"}, "mrcs"},
      {"../run2/aligned.mrcs", {"", "", "/run2/aligned", "mrcs"}, "mrcs"},
      {"/data/set1.2/out.mrcs", {"/data/set1", "2/out", "mrcs"}, "mrcs"},
      {"a..b", {"a", "", "b"}, "b"},
      {"a..", {"a", ""}, ""},
      {".", {""}, ""},
      {"", {}, ""},
  };
  for (const piecesCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(pathPieces(c.path), c.pieces);
    EXPECT_EQ(inputType(c.path), c.type);
  }
}

struct baseCase {
  std::string path;
  std::string base;
};

// Only the last extension of the file name goes; dots in folder names and the
// leading dot of a hidden name stay.
TEST(pathPieces, outputBaseDropsTheLastExtensionOfTheFileName) {
  // A single trailing dot is set aside before the extension is dropped. So "out.mrcs." gives
  // "out", "a.." becomes "a." and then "a", ".." becomes "." and stays as a hidden name, and "."
  // becomes "".
  const std::vector<baseCase> cases = {
      {"aligned.mrcs", "aligned"},
      {"/work/out/aligned.mrcs", "/work/out/aligned"},
      {"aligned", "aligned"},
      {"od/", "od/"},
      {"./aligned.mrcs", "./aligned"},
      {"../run2/aligned.mrcs", "../run2/aligned"},
      {"/data/set1.2/out.mrcs", "/data/set1.2/out"},
      {"/data/set1.2/out", "/data/set1.2/out"},
      {"run.1/al.mrcs", "run.1/al"},
      {"sweep/wh.3.mrcs", "sweep/wh.3"},
      {"a.b.mrcs", "a.b"},
      {".hidden.mrcs", ".hidden"},
      {".hidden", ".hidden"},
      {"dir/.hidden", "dir/.hidden"},
      {"out.mrcs.", "out"},
      {"stack.mrcs.", "stack"},
      {"mrcs.", "mrcs"},
      {"a..b", "a."},
      {"a..", "a"},
      {"..", "."},
      {".", ""},
      {"", ""},
  };
  for (const baseCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(outputBase(c.path), c.base);
  }
}

}  // namespace
