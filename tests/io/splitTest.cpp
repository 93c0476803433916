/*
 * Checks that split cuts text at each separator, keeping empty pieces between separators but none
 * after a final one, and giving no pieces for empty text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/split.h"

namespace {

TEST(splitTest, cutsAtEverySeparator) {
  const struct {
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a//b/", {"a", "", "b"}},
      {"/a", {"", "a"}},
      {"", {}},
      {"/", {""}},
      {"abc", {"abc"}},
      {"in/sub/a.mrc", {"in", "sub", "a.mrc"}},
      {"a//", {"a", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split(c.text, '/'), c.pieces);
  }
  // Only the given separator cuts, so the slash stays inside the second piece.
  EXPECT_EQ(split("000001@in/a.mrcs", '@'), (std::vector<std::string>{"000001", "in/a.mrcs"}));
}

}  // namespace
