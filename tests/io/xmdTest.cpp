/*
 * Tests the XMD list reader and table writer, and the name helpers zfill, generateInfo and
 * imageNameField, using files made in a scratch folder. The fixture writes small float MRC stacks
 * whose values identify each image and list files with a fixed five-line header. The readXMD tests
 * check list order, how image numbers are parsed, range and shape errors, which line ends a list,
 * how blanks are kept, and the order in which files are opened. The writeXMD tests compare the
 * exact table bytes and the full error text, as returned by thrownMessage.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/imageName.h"
#include "io/xmd.h"
#include "tests/support/scratchFolderTest.h"
#include "tests/support/thrownMessage.h"

namespace {

namespace fs = std::filesystem;

// Paths are formed with at(name), the same call serving both writing a file and naming it in a
// list or expectation.
class xmdTest : public scratchFolderTest {
protected:
  // A mode-2 MRC stack of count images of rows x cols; value v of image i is
  // 100·i + v, so every image can be recognised.
  void writeMrc(const std::string& path, int32_t count, int32_t rows, int32_t cols) const {
    // The MRC header is a fixed 1024 bytes; zeroing it leaves every field that is not set below at
    // zero.
    unsigned char header[1024] = {};
    // The first four header words are columns, rows, section count and mode, where mode 2 means
    // 32-bit floats.
    const int32_t words[] = {cols, rows, count, 2};
    std::memcpy(header, words, sizeof(words));
    const int32_t axes[] = {1, 2, 3};
    // The axis mapping words start at byte 64 and give the order columns, rows, sections.
    std::memcpy(header + 64, axes, sizeof(axes));
    // The map identifier of an MRC2014 header sits at byte 208.
    std::memcpy(header + 208, "MAP ", 4);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof(header));
    for (int32_t i = 0; i < count; ++i)
      for (int32_t v = 0; v < rows * cols; ++v) {
        // For example, in a 2 x 4 stack, image 2 holds 200 to 207.
        const float value = static_cast<float>(100 * i + v);
        out.write(reinterpret_cast<const char*>(&value), sizeof(value));
      }
    // ASSERT_TRUE in a void function returns from it on failure, so a broken stack stops the test
    // early.
    ASSERT_TRUE(out.good());
  }

  // A list file: five header lines (their text does not matter), then body.
  std::string writeList(const std::string& body, const std::string& file = "list.xmd") const {
    const std::string path = at(file);
    std::ofstream out(path, std::ios::binary);
    // The body starts on line six, so its first line is the first one readXMD treats as a possible
    // image line.
    out << "# XMIPP_STAR_1 * \n# \ndata_noname\nloop_\n _image\n" << body;
    return path;
  }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

float firstValue(const stackReal<float>& stack, int64_t image) {
  // The data is flat, with each image taking rows x cols values; image 1 of a 2 x 4 stack starts
  // at index 8.
  return stack.data.data[image * stack.shape[1] * stack.shape[2]];
}

TEST(zfill, padsToWidth) {
  const struct {
    std::string text;
    int32_t width;
    std::string expected;
  } cases[] = {
      {"", 3, "000"},  {"7", 6, "000007"}, {"999999", 6, "999999"}, {"1234567", 6, "1234567"},
      {"ab", 0, "ab"}, {"ab", -4, "ab"},
  };
  // The text is left-padded with zeros up to the width; a longer text, a zero width or a negative
  // width leaves it unchanged.
  for (const auto& c : cases) EXPECT_EQ(zfill(c.text, c.width), c.expected) << c.text << " " << c.width;
}

TEST(generateInfo, appendsPaddedNamesAfterExistingEntries) {
  std::vector<std::string> names = {"kept"};
  generateInfo("in.mrcs", 3, names);
  // Numbers start at 1 and are padded to six digits, and the new names go after the existing
  // entry.
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "000001@in.mrcs", "000002@in.mrcs", "000003@in.mrcs"}));

  generateInfo("x", 0, names);
  generateInfo("x", -2, names);
  // A count of zero or below appends nothing, so the size stays at the four names from before.
  EXPECT_EQ(names.size(), 4u);
}

TEST(generateInfo, numbersBeyondSixDigitsKeepAllDigits) {
  std::vector<std::string> names;
  generateInfo("s.mrc", 1000000, names);
  ASSERT_EQ(names.size(), 1000000u);
  // Index 999998 holds number 999999; the next one needs seven digits and is not cut.
  EXPECT_EQ(names[999998], "999999@s.mrc");
  EXPECT_EQ(names[999999], "1000000@s.mrc");
}

// A table field is read back by STAR readers, which split a row at white
// space unless the field is quoted.
TEST(imageNameField, quotesNamesWithWhiteSpaceOrAQuoteAndNoOther) {
  const struct {
    const char* why;
    std::string name;
    std::string field;
  } cases[] = {
      {"plain", "000001@in.mrcs", "000001@in.mrcs"},
      {"other bytes kept as they are", "000001@d\\#;$_[]\x01\x7f\xce\xb2.mrcs",
       "000001@d\\#;$_[]\x01\x7f\xce\xb2.mrcs"},
      {"blank", "000001@my run/in put.mrcs", "'000001@my run/in put.mrcs'"},
      {"tab", "000001@in\tput.mrcs", "'000001@in\tput.mrcs'"},
      {"vertical tab", "000001@in\vput.mrcs", "'000001@in\vput.mrcs'"},
      {"form feed", "000001@in\fput.mrcs", "'000001@in\fput.mrcs'"},
      {"double quote", "000001@\"in\".mrcs", "'000001@\"in\".mrcs'"},
      {"single quote", "000001@it's.mrcs", "\"000001@it's.mrcs\""},
      {"single quote and blank", "000001@it's in.mrcs", "\"000001@it's in.mrcs\""},
      // A list line keeps the blanks around its parts.
      {"list line with blanks", "  3@in.mrcs ", "'  3@in.mrcs '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(imageNameFieldFault(c.name), nameFieldFault::none);
    // Single quotes are used unless the name has a single quote in it, in which case double quotes
    // are used. Control bytes other than white space stay bare.
    EXPECT_EQ(imageNameField(c.name), c.field);
  }
}

TEST(imageNameField, refusesNamesNoQuotingKeepsInOneField) {
  const struct {
    std::string name;
    nameFieldFault fault;
    std::string err;
  } cases[] = {
      {"000001@in\nput.mrcs", nameFieldFault::lineBreak,
       "Error: The image name 000001@in\\nput.mrcs cannot be one field of a table row!\n"},
      {"1@in.mrcs\r", nameFieldFault::lineBreak,
       "Error: The image name 1@in.mrcs\\r cannot be one field of a table row!\n"},
      {"000001@it's \"x\".mrcs", nameFieldFault::bothQuotes,
       "Error: The image name 000001@it's \"x\".mrcs cannot be one field of a table row!\n"},
      {"000001@'\r\"", nameFieldFault::lineBreak,
       "Error: The image name 000001@'\\r\" cannot be one field of a table row!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(imageNameFieldFault(c.name), c.fault);
    // The message escapes \n and \r so that it stays on one line. When a quote and \r are both
    // present, the fault reported is lineBreak.
    EXPECT_EQ(thrownMessage([&c] { imageNameField(c.name); }), c.err);
  }
}

TEST_F(xmdTest, readsNamedImagesInListOrder) {
  writeMrc(at("a.mrcs"), 3, 2, 4);
  writeMrc(at("b.mrcs"), 2, 2, 4);
  // b before a: the files are read in byte order, the images kept in list order.
  const std::string list = writeList("2@" + at("b.mrcs") + "\n3@" + at("a.mrcs") + "\n1@" + at("b.mrcs") + "\n");
  std::vector<std::string> names = {"kept"};
  // Values: b image 2 gives 100, a image 3 gives 200, b image 1 gives 0. The last value, data[23],
  // is 16 + 7, which holds 7.
  const stackReal<float> stack = readXMD(list, names);
  ASSERT_EQ(stack.shape[0], 3);
  EXPECT_EQ(stack.shape[1], 2);
  EXPECT_EQ(stack.shape[2], 4);
  ASSERT_EQ(stack.data.size, 24);
  EXPECT_EQ(firstValue(stack, 0), 100.0f);
  EXPECT_EQ(firstValue(stack, 1), 200.0f);
  EXPECT_EQ(firstValue(stack, 2), 0.0f);
  EXPECT_EQ(stack.data.data[23], 7.0f);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "2@" + at("b.mrcs"), "3@" + at("a.mrcs"), "1@" + at("b.mrcs")}));
}

TEST_F(xmdTest, numberTextsReadAsDecimal) {
  writeMrc(at("s.mrcs"), 12, 2, 2);
  const struct {
    std::string number;
    float firstValue;
  } cases[] = {
      {"12abc", 1100.0f}, {"+5", 400.0f}, {"000010", 900.0f}, {"  3", 200.0f}, {"\t7 ", 600.0f}, {"12", 1100.0f},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    const stackReal<float> stack = readXMD(writeList(c.number + "@" + at("s.mrcs") + "\n"), names);
    ASSERT_EQ(stack.shape[0], 1) << c.number;
    EXPECT_EQ(firstValue(stack, 0), c.firstValue) << c.number;
    // The name keeps the number text exactly as written.
    EXPECT_EQ(names, (std::vector<std::string>{c.number + "@" + at("s.mrcs")}));
  }
}

TEST_F(xmdTest, numbersOutsideTheFileAreRefused) {
  writeMrc(at("s.mrcs"), 4, 2, 2);
  // The valid first line proves that the error comes from the second line. The cases cover above
  // the count, zero, negative, non-numeric, empty, a sign followed by a blank, and overflow in
  // both directions.
  const std::string numbers[] = {"5", "0", "-1", "abc", "", "- 2", "99999999999999999999", "-99999999999999999999"};
  for (const std::string& number : numbers) {
    std::vector<std::string> names;
    const std::string list = writeList("1@" + at("s.mrcs") + "\n" + number + "@" + at("s.mrcs") + "\n");
    EXPECT_EQ(thrownMessage([&] { readXMD(list, names); }), "Error: Index out of range!\n") << number;
  }
}

TEST_F(xmdTest, lastImageOfAFileIsTaken) {
  writeMrc(at("s.mrcs"), 4, 2, 2);
  std::vector<std::string> names;
  // A last line without a line feed is still read; image 4 starts at 300.
  const stackReal<float> stack = readXMD(writeList("4@" + at("s.mrcs")), names);  // no final line feed
  ASSERT_EQ(stack.shape[0], 1);
  EXPECT_EQ(firstValue(stack, 0), 300.0f);
}

TEST_F(xmdTest, blanksAroundThePartsStayInTheNames) {
  // The file name itself ends in one blank: a path text with two trailing
  // blanks loses only the last one for opening.
  writeMrc(at("s.mrcs"), 3, 2, 2);
  writeMrc(at("t.mrcs "), 3, 2, 2);
  // Leading blanks before the number are skipped. Opening drops one trailing blank from each path,
  // so the third line opens "t.mrcs ". Values: s image 3 is 200, t image 2 is 100, s image 1 is 0.
  const std::string list = writeList("  3@" + at("s.mrcs") + " \n2@" + at("t.mrcs") + "  \n1@" + at("s.mrcs") + "\n");
  std::vector<std::string> names;
  const stackReal<float> stack = readXMD(list, names);
  ASSERT_EQ(stack.shape[0], 3);
  EXPECT_EQ(firstValue(stack, 0), 200.0f);
  EXPECT_EQ(firstValue(stack, 1), 100.0f);
  EXPECT_EQ(firstValue(stack, 2), 0.0f);
  EXPECT_EQ(names,
            (std::vector<std::string>{"  3@" + at("s.mrcs") + " ", "2@" + at("t.mrcs") + "  ", "1@" + at("s.mrcs")}));
}

TEST_F(xmdTest, pathOpenedKeepsAllButOneTrailingBlank) {
  const struct {
    std::string pathText;
    std::string opened;
  } cases[] = {
      {" missing.mrcs", " missing.mrcs"},  // a blank after the at sign stays
      {at("missing.mrcs") + " ", at("missing.mrcs")},
      {at("missing.mrcs") + "  ", at("missing.mrcs") + " "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    const std::string list = writeList("1@" + c.pathText + "\n");
    // The error names the path that was actually opened. A leading blank makes " missing.mrcs" a
    // relative name.
    EXPECT_EQ(thrownMessage([&] { readXMD(list, names); }), "Error: Unable to read MRC file of " + c.opened + "!\n");
    EXPECT_EQ(names, (std::vector<std::string>{"1@" + c.pathText}));
  }
}

TEST_F(xmdTest, filesAreReadInByteOrderOfTheirPaths) {
  // Both missing: the first in byte order is the one reported, whatever the
  // list order. "B" (0x42) sorts before "a" (0x61).
  std::vector<std::string> names;
  const std::string list = writeList("1@" + at("b.mrcs") + "\n1@" + at("a.mrcs") + "\n1@" + at("B.mrcs") + "\n");
  // Once B.mrcs exists, the next file in byte order, a.mrcs, becomes the first failure.
  EXPECT_EQ(thrownMessage([&] { readXMD(list, names); }), "Error: Unable to read MRC file of " + at("B.mrcs") + "!\n");

  writeMrc(at("B.mrcs"), 1, 2, 2);
  EXPECT_EQ(thrownMessage([&] { readXMD(list, names); }), "Error: Unable to read MRC file of " + at("a.mrcs") + "!\n");
}

TEST_F(xmdTest, firstNonImageLineEndsTheList) {
  writeMrc(at("s.mrcs"), 3, 2, 2);
  const std::string s = at("s.mrcs");
  const struct {
    std::string stopper;
  } cases[] = {
      {"1@" + s + "@x"},  // three non-empty parts
      {"1@" + s + "@@"},  // an empty part between two at signs
      {"2@"},             // ends in its only at sign
      {"no at sign"},
      {""},
      {"@"},
  };
  for (const auto& c : cases) {
    // The line after the stopper names a missing file: it must not be read.
    const std::string list = writeList("2@" + s + "@\n" + c.stopper + "\n1@" + at("missing.mrcs") + "\n");
    std::vector<std::string> names;
    const stackReal<float> stack = readXMD(list, names);
    ASSERT_EQ(stack.shape[0], 1) << c.stopper;
    EXPECT_EQ(firstValue(stack, 0), 100.0f);
    EXPECT_EQ(names, (std::vector<std::string>{"2@" + s}));  // the trailing at sign adds no part
  }
}

TEST_F(xmdTest, listsWithoutImageLinesGiveNoImages) {
  // The cases are an empty file, a file with only four lines, and a file whose sixth line, "f",
  // has no at sign and so ends the list before the image line.
  const std::string lists[] = {"", "only\nfour\nheader\nlines\n", "a\nb\nc\nd\ne\nf\n1@" + at("missing.mrcs") + "\n"};
  for (const std::string& text : lists) {
    const std::string path = at("short.xmd");
    std::ofstream(path, std::ios::binary) << text;
    std::vector<std::string> names = {"kept"};
    const stackReal<float> stack = readXMD(path, names);
    // With no images, all three dimensions are zero and the names passed in are left untouched.
    EXPECT_EQ(stack.shape[0], 0);
    EXPECT_EQ(stack.shape[1], 0);
    EXPECT_EQ(stack.shape[2], 0);
    EXPECT_EQ(stack.data.size, 0);
    EXPECT_EQ(names, (std::vector<std::string>{"kept"}));
  }
}

TEST_F(xmdTest, imagesOfDifferentSizesAreRefusedAfterBothFilesAreRead) {
  writeMrc(at("a.mrcs"), 1, 2, 2);
  writeMrc(at("b.mrcs"), 1, 2, 4);
  std::vector<std::string> names;
  const std::string list = writeList("1@" + at("a.mrcs") + "\n1@" + at("b.mrcs") + "\n");
  // Both files open and the shape check fails only when the 2 x 2 and 2 x 4 images are put
  // together.
  EXPECT_EQ(thrownMessage([&] { readXMD(list, names); }), "Error: Images in stackReal are not of the same shape!\n");

  // A bad number after a missing file: the missing file is reported first,
  // because every file is read before any image is taken.
  const std::string late = writeList("0@" + at("a.mrcs") + "\n1@" + at("c.mrcs") + "\n");
  EXPECT_EQ(thrownMessage([&] { readXMD(late, names); }), "Error: Unable to read MRC file of " + at("c.mrcs") + "!\n");
}

TEST_F(xmdTest, unreadableListIsRefused) {
  fs::create_directory(at("folder.xmd"));
  const std::string paths[] = {at("none.xmd"), at("folder.xmd")};
  for (const std::string& path : paths) {
    std::vector<std::string> names;
    // A missing file and a folder both give the same message.
    EXPECT_EQ(thrownMessage([&] { readXMD(path, names); }), "Error: Unable to open txt file!\n") << path;
  }
}

TEST_F(xmdTest, writesHeaderAndRowsReplacingAnOldTable) {
  const std::string base = at("out");
  std::ofstream(base + "_alignment.xmd") << "old text that is longer than the new table ......................\n";
  const std::vector<std::string> rows = {"000001@in.mrcs     1.000000 ", "000002@in.mrcs     -2.500000 "};
  // The table goes to base + "_alignment.xmd". The header names six columns, and each row is
  // written as given, followed by a line feed.
  writeXMD(rows, base);
  const std::string header =
      "# XMIPP_STAR_1 * \n# \ndata_noname\nloop_\n _image\n _shiftX\n _shiftY\n _anglePsi\n _flip\n _maxCC\n";
  // The old, longer text is fully replaced rather than overwritten in place.
  EXPECT_EQ(readFile(base + "_alignment.xmd"), header + rows[0] + "\n" + rows[1] + "\n");

  writeXMD({}, base);
  EXPECT_EQ(readFile(base + "_alignment.xmd"), header);
}

TEST_F(xmdTest, writtenTableReadsBackAsNoImages) {
  writeMrc(at("s.mrcs"), 1, 2, 2);
  writeXMD({"000001@" + at("s.mrcs") + "     0.000000     0.000000     0.000000     0     1.000000 "}, at("t"));
  std::vector<std::string> names;
  // Line six of the written table is " _shiftX", which has no at sign, so the read stops there
  // with no images.
  const stackReal<float> stack = readXMD(at("t_alignment.xmd"), names);
  EXPECT_EQ(stack.shape[0], 0);
  EXPECT_TRUE(names.empty());
}

TEST_F(xmdTest, tableThatCannotBeCreatedIsReported) {
  fs::create_directory(at("taken_alignment.xmd"));  // a folder where the table should go
  struct refusedCase {
    std::string base, cause;
  };
  const std::vector<refusedCase> cases = {
      {at("no/such/folder/out"), "The folder " + at("no") + " does not exist."},
      {at("taken"), at("taken_alignment.xmd") + " is a folder."},
  };
  for (const refusedCase& c : cases)
    EXPECT_EQ(thrownMessage([&] { writeXMD({"row"}, c.base); }),
              "Error: Unable to write XMD file of " + c.base + "_alignment.xmd! " + c.cause + "\n");
}

TEST_F(xmdTest, tableThatCannotBeWrittenIsReported) {
  // Writing to /dev/full fails with ENOSPC, and the message carries its system text with a full
  // stop added.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  // The table's name leads to a device on which every write fails.
  fs::create_symlink("/dev/full", at("full_alignment.xmd"));
  EXPECT_EQ(thrownMessage([&] { writeXMD({}, at("full")); }),
            "Error: Unable to write XMD file of " + at("full") + "_alignment.xmd! No space left on device.\n");
}

}  // namespace
