#include <gtest/gtest.h>

#include <string>

#include "io/printablePath.h"

namespace {

TEST(printablePathTest, escapesControlBytesAndKeepsTheRest) {
  const struct {
    const char* name;
    std::string path;
    std::string shown;
  } cases[] = {
      {"ordinary", "in/run 1/a_b-2.mrcs", "in/run 1/a_b-2.mrcs"},
      {"empty", "", ""},
      {"carriageReturn", "good.mrcs\r", "good.mrcs\\r"},
      {"lineFeed", "a\nb", "a\\nb"},
      {"tab", "\ta.mrcs", "\\ta.mrcs"},
      {"nul", std::string("a\0b", 3), "a\\x00b"},
      {"startOfHeading", "a\x01", "a\\x01"},
      {"escape", "\x1b[2J", "\\x1B[2J"},
      {"unitSeparator", "\x1f", "\\x1F"},
      {"delete", "a\x7f", "a\\x7F"},
      {"space", " ", " "},
      {"tilde", "~/a.mrcs", "~/a.mrcs"},
      // A backslash is kept, so an escape and a typed backslash can look
      // alike; ordinary paths matter more than telling those apart.
      {"backslash", "a\\r.mrcs", "a\\r.mrcs"},
      {"utf8",
       "donn\xc3\xa9"
       "es/\xe6\x95\xb0.mrcs",
       "donn\xc3\xa9"
       "es/\xe6\x95\xb0.mrcs"},
      {"byteFF", "\xff", "\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printablePath(c.path), c.shown);
  }
}

}  // namespace
