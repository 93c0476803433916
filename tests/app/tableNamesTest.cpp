// Image names in the parameter table as STAR readers read them back: a name
// with white space or a quote is one quoted field of its row, and a name no
// quoting keeps in one field is refused before the work.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/imageName.h"
#include "tests/app/runFixtures.h"
#include "tests/support/runCapture.h"

namespace {

using namespace runFixtures;

constexpr int32_t imageCount = 5;

bool isBlank(const std::string& row, size_t k) { return k >= row.size() || row[k] == ' ' || row[k] == '\t'; }

// The fields of a row as a STAR reader cuts them: white space separates them,
// and a field that begins with a quote runs to the same quote followed by white
// space or the end of the row, the quotes not part of it. A quote left open
// gives no fields.
std::vector<std::string> starFields(const std::string& row) {
  std::vector<std::string> fields;
  size_t k = 0;
  while (k < row.size()) {
    if (isBlank(row, k)) {
      ++k;
      continue;
    }
    size_t end = k;
    if (row[k] == '\'' || row[k] == '"') {
      ++end;
      while (end < row.size() && !(row[end] == row[k] && isBlank(row, end + 1))) ++end;
      if (end >= row.size()) return {};
      fields.push_back(row.substr(k + 1, end - k - 1));
      k = end + 1;
      continue;
    }
    while (!isBlank(row, end)) ++end;
    fields.push_back(row.substr(k, end - k));
    k = end;
  }
  return fields;
}

// The rows of a table, after its ten header lines.
std::vector<std::string> tableRows(const std::string& path) {
  const std::vector<std::string> all = lines(readText(path));
  if (all.size() < 10) return {};
  return std::vector<std::string>(all.begin() + 10, all.end());
}

std::string pathLines(const std::string& in, const std::string& out) {
  return "Input path: " + in + "\nOutput path: " + out + "\n";
}

class tableNames : public testing::Test {
protected:
  void SetUp() override {
    images = sampleImages(imageCount);
    writeStack(images, folder / "plain.mrcs");
    std::filesystem::create_directory(folder / "out");
  }

  // The images written to `stack`; the input is that stack, or a list of
  // the lines given that names its images.
  std::string placeInput(const std::string& stack, const std::vector<std::string>& listed) const {
    writeStack(images, folder / stack);
    if (listed.empty()) return stack;
    writeImageList(folder / "in.xmd", listed);
    return "in.xmd";
  }

  // Runs the program in the scratch folder.
  capturedRun run(const std::vector<std::string>& args) const {
    return runBinary(QORV_PROGRAM_PATH, args, folder.path());
  }

  scratchFolder folder;
  stackReal<float> images;
};

struct quotedCase {
  const char* why;
  std::string stack;                // the file the images are in
  std::vector<std::string> listed;  // list lines, image i + 1 of the stack on line i; none: the stack is the input
};

TEST_F(tableNames, namesWithWhiteSpaceOrAQuoteReadBackAsOneField) {
  const std::vector<std::string> plainRows = [this] {
    EXPECT_EQ(run({"-i", "plain.mrcs", "-o", "out/plain.mrcs", "-m", "DA", "-x", "True"}).status, 0);
    return tableRows(folder / "out/plain_alignment.xmd");
  }();
  ASSERT_EQ(plainRows.size(), static_cast<size_t>(imageCount));
  const std::vector<quotedCase> cases = {
      {"blank", "in put.mrcs", {}},
      {"tab", "in\tput.mrcs", {}},
      {"single quote", "it's.mrcs", {}},
      {"double quote", "say \"hi\".mrcs", {}},
      // A list line keeps its blanks, a trailing one too, which only the
      // opening of the file drops.
      {"list", "it's.mrcs", {"  1@it's.mrcs ", "2@it's.mrcs", "3@it's.mrcs ", "4@it's.mrcs", " 5@it's.mrcs"}},
  };
  for (const quotedCase& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string in = placeInput(c.stack, c.listed);
    const capturedRun done = run({"-i", in, "-o", "out/named.mrcs", "-m", "DA", "-x", "True"});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err, "");
    const std::vector<std::string> rows = tableRows(folder / "out/named_alignment.xmd");
    ASSERT_EQ(rows.size(), static_cast<size_t>(imageCount));
    for (int32_t i = 0; i < imageCount; ++i) {
      const std::vector<std::string> fields = starFields(rows[i]);
      const std::vector<std::string> plainFields = starFields(plainRows[i]);
      ASSERT_EQ(fields.size(), 6u) << rows[i];
      ASSERT_EQ(plainFields.size(), 6u) << plainRows[i];
      EXPECT_EQ(fields[0], c.listed.empty() ? zfill(std::to_string(i + 1), 6) + "@" + c.stack : c.listed[i]);
      // The same images give the same numbers, whatever they are called.
      for (size_t f = 1; f < 6; ++f) EXPECT_EQ(fields[f], plainFields[f]) << rows[i];
    }
  }
}

struct refusedCase {
  const char* why;
  std::string stack;                // written beside the list, or the input itself
  std::vector<std::string> listed;  // list lines; none: the stack is the input
  std::vector<std::string> options;
  std::string err;
};

const std::string lineBreak = " holds a line break, which no row of the parameter table can hold!";
const std::string bothQuotes =
    " holds both a single and a double quote, which no row of the parameter table can quote!";
const std::string renameStack = " Rename the stack, or run without -x True.\n";
const std::string mendList = " Mend the list, or run without -x True.\n";

// Refused with the input's name before any width is estimated (LM without
// -wh estimates one) or any image aligned; nothing is written.
TEST_F(tableNames, namesNoQuotingKeepsInOneFieldAreRefusedBeforeTheWork) {
  const std::vector<std::string> lm = {"-m", "LM", "-x", "True"};
  const std::vector<refusedCase> cases = {
      {"both quotes", "it's \"x\".mrcs", {}, lm, "Error: The input path it's \"x\".mrcs" + bothQuotes + renameStack},
      {"line feed", "in\nput.mrcs", {}, lm, "Error: The input path in\\nput.mrcs" + lineBreak + renameStack},
      {"carriage return", "in\rput.mrcs", {}, lm, "Error: The input path in\\rput.mrcs" + lineBreak + renameStack},
      {"list, both quotes",
       "it's \"x\".mrcs",
       {"1@plain.mrcs", "2@it's \"x\".mrcs"},
       lm,
       "Error: Image 2@it's \"x\".mrcs of the list in.xmd" + bothQuotes + mendList},
      // A list line ended by CRLF names a file whose name ends in the
      // carriage return; here that file is there.
      {"list, CRLF line end",
       "plain.mrcs\r",
       {"1@plain.mrcs\r"},
       lm,
       "Error: Image 1@plain.mrcs\\r of the list in.xmd" + lineBreak + mendList},
      // Before the other options are checked too.
      {"before the method",
       "in\nput.mrcs",
       {},
       {"-m", "XX", "-x", "True"},
       "Error: The input path in\\nput.mrcs" + lineBreak + renameStack},
  };
  for (const refusedCase& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string in = placeInput(c.stack, c.listed);
    std::vector<std::string> args = {"-i", in, "-o", "out/named.mrcs"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const capturedRun refused = run(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, pathLines(in, "out/named.mrcs"));
    EXPECT_EQ(refused.err, c.err);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "out"));
  }
}

// Without the table no row is formed, so the same names do not matter.
TEST_F(tableNames, namesAreLeftAloneWithoutTheTable) {
  writeStack(images, folder / "it's \"x\"\n.mrcs");
  for (const char* table : {"False", ""}) {
    SCOPED_TRACE(table);
    std::vector<std::string> args = {"-i", "it's \"x\"\n.mrcs", "-o", "out/named.mrcs", "-m", "DA"};
    if (*table != '\0') args.insert(args.end(), {"-x", table});
    const capturedRun done = run(args);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err, "");
  }
  EXPECT_EQ(readStack(folder / "out/named.mrcs").count(), imageCount);
  EXPECT_FALSE(std::filesystem::exists(folder / "out/named_alignment.xmd"));
}

}  // namespace
