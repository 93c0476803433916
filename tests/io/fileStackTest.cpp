#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/baseException.h"
#include "core/image2Stack.h"
#include "io/fileStack.h"
#include "io/fileSystem.h"
#include "io/mrcFile.h"
#include "tests/support/scratchFolderTest.h"
#include "tests/support/thrownMessage.h"

namespace {

namespace fs = std::filesystem;

// Value v of image k is 100 k + v, so every image can be recognised.
imageReal<float> numbered(int k, sizeInt rows, sizeInt cols) {
  imageReal<float> image(rows, cols);
  for (sizeInt v = 0; v < image.data.size; ++v) image.data.data[v] = static_cast<float>(100 * k + v);
  return image;
}

bool sameValues(const imageReal<float>& a, const imageReal<float>& b) {
  return a.shape[0] == b.shape[0] && a.shape[1] == b.shape[1] && a.data.size == b.data.size &&
         std::equal(a.data.data.get(), a.data.data.get() + a.data.size, b.data.data.get());
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int32_t headerWord(const std::string& path, size_t at) {
  const std::string bytes = contents(path);
  int32_t word = 0;
  if (bytes.size() >= at + 4) std::memcpy(&word, bytes.data() + at, 4);
  return word;
}

// The names in a folder, sorted.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every entry below a folder, as paths relative to it, sorted; links are not
// followed.
std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    paths.push_back(entry.path().lexically_relative(folder).string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

class fileStackTest : public scratchFolderTest {
protected:
  std::string folderPath(const std::string& name) const { return at(name) + "/"; }

  void putText(const std::string& file) const {
    fs::create_directories(fs::path(at(file)).parent_path());
    std::ofstream(at(file)) << "user data";
  }

  // A mode-2 stack of count numbered images, through the system's writer.
  void putStack(const std::string& file, int first, int count, sizeInt rows, sizeInt cols) const {
    fs::create_directories(fs::path(at(file)).parent_path());
    std::vector<imageReal<float>> images;
    for (int k = 0; k < count; ++k) images.push_back(numbered(first + k, rows, cols));
    // Without images the shape still names the rows and columns.
    const stackReal<float> stack = count > 0 ? image2Stack(images.data(), count) : stackReal<float>(0, rows, cols);
    mrcFile(stack).write(at(file));
  }

  // A one-image mode-1 file of 16-bit integers 0, 1, 2, ..., written by hand.
  void putMode1(const std::string& file, int32_t rows, int32_t cols) const {
    fs::create_directories(fs::path(at(file)).parent_path());
    unsigned char header[1024] = {};
    const int32_t words[] = {cols, rows, 1, 1};
    std::memcpy(header, words, sizeof(words));
    const int32_t axes[] = {1, 2, 3};
    std::memcpy(header + 64, axes, sizeof(axes));
    std::memcpy(header + 208, "MAP ", 4);
    std::ofstream out(at(file), std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof(header));
    for (int16_t v = 0; v < rows * cols; ++v) out.write(reinterpret_cast<const char*>(&v), sizeof(v));
  }
};

TEST_F(fileStackTest, emptyStackMakesTheAuxFolderAgainAndLeavesDirAlone) {
  putText("work/user.txt");
  putText("aux/old.mrcs");
  putText("aux/sub/older.mrcs");
  const fileStack stack(folderPath("work"), folderPath("aux"));
  EXPECT_EQ(stack.dir, folderPath("work"));
  EXPECT_EQ(stack.auxDir, folderPath("aux"));
  EXPECT_EQ(stack.count, 0);
  EXPECT_EQ(stack.rows, 0);
  EXPECT_EQ(stack.cols, 0);
  EXPECT_TRUE(stack.files.empty());
  EXPECT_TRUE(entries(folder / "aux").empty());
  EXPECT_EQ(fs::status(folder / "aux").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(entries(folder / "work"), std::vector<std::string>{"user.txt"});

  const fileStack other(folderPath("none"), folderPath("aux2"));
  EXPECT_FALSE(fs::exists(folder / "none"));
  EXPECT_TRUE(fs::is_directory(folder / "aux2"));
}

TEST_F(fileStackTest, auxFolderThatCannotBeMadeIsReported) {
  EXPECT_EQ(thrownMessage([&] { fileStack(folderPath("work"), folderPath("missing/aux")); }),
            "Error: Unable to create aux folder for file stacks!\n");
  EXPECT_EQ(thrownMessage([&] { fileStack(folderPath("in"), "*.mrc", folderPath("missing/out"), folderPath("aux")); }),
            "Error: Unable to create aux folder for file stacks!\n");
}

TEST_F(fileStackTest, copiesTheMatchesInSortedOrder) {
  putMode1("in/b.mrc", 2, 3);
  putStack("in/a.mrc", 0, 2, 2, 3);
  putText("in/notes.txt");
  putText("out/stale.mrc");
  putText("aux/stale.mrcs");
  const std::string sourceA = contents(at("in/a.mrc"));

  const fileStack stack(folderPath("in"), "*.mrc", folderPath("out"), folderPath("aux"));
  EXPECT_EQ(stack.files, (std::vector<std::string>{folderPath("out") + "a.mrc", folderPath("out") + "b.mrc"}));
  EXPECT_EQ(stack.count, 2);
  EXPECT_EQ(stack.rows, 2);
  EXPECT_EQ(stack.cols, 3);
  EXPECT_EQ(entries(folder / "out"), (std::vector<std::string>{"a.mrc", "b.mrc"}));
  EXPECT_TRUE(entries(folder / "aux").empty());
  // Both copies are mode 2; a.mrc keeps both of its sections.
  EXPECT_EQ(headerWord(at("out/a.mrc"), 12), 2);
  EXPECT_EQ(headerWord(at("out/b.mrc"), 12), 2);
  EXPECT_EQ(headerWord(at("out/a.mrc"), 8), 2);
  EXPECT_EQ(contents(at("in/a.mrc")), sourceA);

  EXPECT_TRUE(sameValues(stack.pieceGet(0), numbered(0, 2, 3)));
  EXPECT_TRUE(sameValues(stack.pieceGet(1), numbered(0, 2, 3)));
  EXPECT_EQ(stack.get(0, 1, 2), 5.0f);
  EXPECT_EQ(stack.get(1, 1, 0), 3.0f);
}

TEST_F(fileStackTest, patternWithoutMatchesLeavesBothFoldersEmpty) {
  putStack("in/a.mrc", 0, 1, 2, 2);
  putText("out/stale.mrc");
  EXPECT_EQ(thrownMessage([&] { fileStack(folderPath("in"), "*.none", folderPath("out"), folderPath("aux")); }),
            "Error: Failed to load from folder!\n");
  EXPECT_TRUE(fs::is_directory(folder / "out"));
  EXPECT_TRUE(entries(folder / "out").empty());
  EXPECT_TRUE(fs::is_directory(folder / "aux"));
  EXPECT_TRUE(entries(folder / "aux").empty());
}

// Removing the working and aux folders would take the sources with them.
TEST_F(fileStackTest, sourceInsideTheFoldersIsRefusedBeforeAnythingIsRemoved) {
  putStack("out/in/a.mrc", 0, 1, 2, 2);
  putStack("aux/in/a.mrc", 1, 1, 2, 2);
  putText("out/keep.txt");
  fs::create_symlink(folder / "out" / "in", folder / "alias");
  const struct {
    std::string src;
    std::string pattern;
  } cases[] = {
      {folderPath("out/in"), "*.mrc"},
      {folderPath("aux/in"), "*.mrc"},
      {folderPath("out"), "in/*.mrc"},
      {folderPath("out"), ""},
      {folderPath("alias"), "*.mrc"},
      // The folder before the first pattern character is the scratch folder;
      // the match itself lies inside out/.
      {at(""), "o*/in/a.mrc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src + c.pattern);
    EXPECT_EQ(thrownMessage([&] { fileStack(c.src, c.pattern, folderPath("out"), folderPath("aux")); }),
              "Error: Source folder is inside the working or aux folder of the file stack!\n");
    EXPECT_TRUE(fs::exists(folder / "out" / "in" / "a.mrc"));
    EXPECT_TRUE(fs::exists(folder / "out" / "keep.txt"));
    EXPECT_TRUE(fs::exists(folder / "aux" / "in" / "a.mrc"));
  }
}

// Removing the aux folder would take the working folder's images with it: an
// aux folder that is the working folder, however written, or holds it is
// refused, by both constructors, before anything is removed or made.
TEST_F(fileStackTest, auxFolderThatIsOrHoldsTheWorkingFolderIsRefusedBeforeAnythingChanges) {
  putStack("in/a.mrc", 0, 1, 2, 2);
  fs::create_symlink(folder / "w2", folder / "alias");
  const struct {
    std::string dir;
    std::string auxDir;
  } cases[] = {
      {folderPath("w2"), at("./w2/")},
      {folderPath("w2"), at("w2/./")},
      {folderPath("a3/w"), folderPath("a3")},
      {folderPath("a3/w"), at("a3/w/../")},
      {folderPath("a3/w/deeper"), folderPath("a3")},
      // Links are followed either way.
      {folderPath("alias"), folderPath("w2")},
      {folderPath("w2"), folderPath("alias")},
      // Folders still to be made are compared as the folders they would be.
      {folderPath("new"), at("./new/")},
      {folderPath("a3/new"), folderPath("a3")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir + " " + c.auxDir);
    for (const char* made : {"w2", "a3", "new"}) fs::remove_all(folder / made);
    putText("w2/user.txt");
    putText("a3/w/user.txt");
    putText("a3/other.txt");
    const std::vector<std::string> before = tree(folder);
    const std::string message = "Error: Working folder is inside the aux folder of the file stack!\n";
    EXPECT_EQ(thrownMessage([&] { fileStack(c.dir, c.auxDir); }), message);
    EXPECT_EQ(thrownMessage([&] { fileStack(folderPath("in"), "*.mrc", c.dir, c.auxDir); }), message);
    EXPECT_EQ(tree(folder), before);
  }

  // Folders are compared whole: w2 does not hold w22.
  putText("w22/user.txt");
  const fileStack stack(folderPath("w22"), folderPath("w2"));
  EXPECT_TRUE(entries(folder / "w2").empty());
  EXPECT_EQ(entries(folder / "w22"), std::vector<std::string>{"user.txt"});
}

// Bind mounts of a folder of the scratch folder, undone in the teardown
// whatever happened in the test.
class fileStackMountTest : public fileStackTest {
protected:
  void TearDown() override {
    unmountAll();
    fileStackTest::TearDown();
  }

  // False, with the reason in whyNot, where this process may not mount, or
  // where the kernel gives no mount ids, without which a bind mount of the
  // same file system cannot be told.
  bool bindMount(const std::string& source, const std::string& target) {
    if (geteuid() != 0) {
      whyNot = "not root: nothing can be mounted";
      return false;
    }
    struct statx status {};
    if (statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID, &status) != 0 || (status.stx_mask & STATX_MNT_ID) == 0) {
      whyNot = "the kernel gives no mount ids";
      return false;
    }
    fs::create_directories(folder / target);
    if (mount(at(source).c_str(), at(target).c_str(), nullptr, MS_BIND, nullptr) != 0) {
      whyNot = std::string("a bind mount is refused here: ") + std::strerror(errno);
      return false;
    }
    mounted.push_back(at(target));
    return true;
  }

  void unmountAll() {
    for (auto target = mounted.rbegin(); target != mounted.rend(); ++target)
      if (umount2(target->c_str(), 0) != 0) umount2(target->c_str(), MNT_DETACH);
    mounted.clear();
  }

  std::string whyNot;
  std::vector<std::string> mounted;
};

// A bind mount of a folder of the same file system shares its device: the
// removal of a folder must tell a mount point by its mount, and leave it
// and everything below it alone; the removal then fails, and so does the
// making of the folder again.
TEST_F(fileStackMountTest, removalLeavesMountPointsAndWhatIsBelowThemAlone) {
  const struct {
    std::string target;
    bool fromSource;
    std::string dir;
    std::string auxDir;
    std::string message;
  } cases[] = {
      {"a/mnt", false, "w", "a", "Error: Unable to create aux folder for file stacks!\n"},
      {"a/mnt", true, "w", "a", "Error: Unable to create aux folder for file stacks!\n"},
      {"a/sub/mnt", false, "w", "a", "Error: Unable to create aux folder for file stacks!\n"},
      // The working folder is removed by the stack made from a source folder.
      {"w/mnt", true, "w", "aux", "Error: Unable to create aux folder for file stacks!\n"},
      // The aux folder is a mount point itself: rmdir could never remove it.
      {"a", false, "w", "a", "Error: Unable to create aux folder for file stacks!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + (c.fromSource ? " from a source, " : ", ") + c.dir + " " + c.auxDir);
    putStack("in/a.mrc", 0, 1, 2, 2);
    putText("keep/data.txt");
    putText("keep/w/data.txt");
    putText("a/old.mrcs");
    putText("w/user.txt");
    if (!bindMount("keep", c.target)) GTEST_SKIP() << whyNot;
    EXPECT_EQ(thrownMessage([&] {
                if (c.fromSource)
                  fileStack(folderPath("in"), "*.mrc", folderPath(c.dir), folderPath(c.auxDir));
                else
                  fileStack(folderPath(c.dir), folderPath(c.auxDir));
              }),
              c.message);
    EXPECT_EQ(entries(folder / c.target), (std::vector<std::string>{"data.txt", "w"}));
    unmountAll();
    EXPECT_EQ(entries(folder / "keep"), (std::vector<std::string>{"data.txt", "w"}));
    EXPECT_EQ(contents(at("keep/data.txt")), "user data");
    EXPECT_EQ(contents(at("keep/w/data.txt")), "user data");
    for (const char* made : {"a", "w", "aux", "keep", "in"}) fs::remove_all(folder / made);
  }
}

// The working folder reached through a bind mount of the aux folder is still
// inside it: the folders are compared as the folders they are on disk.
TEST_F(fileStackMountTest, workingFolderReachedThroughAMountOfTheAuxFolderIsRefused) {
  putStack("in/a.mrc", 0, 1, 2, 2);
  putText("keep/data.txt");
  putText("keep/w/data.txt");
  if (!bindMount("keep", "m")) GTEST_SKIP() << whyNot;
  const std::vector<std::string> before = tree(folder);
  const std::string message = "Error: Working folder is inside the aux folder of the file stack!\n";
  EXPECT_EQ(thrownMessage([&] { fileStack(folderPath("m/w"), folderPath("keep")); }), message);
  EXPECT_EQ(thrownMessage([&] { fileStack(folderPath("in"), "*.mrc", folderPath("m/w"), folderPath("keep")); }),
            message);
  EXPECT_EQ(tree(folder), before);
}

// Two sources of one name would share one copy: the stack would list the
// later image twice.
TEST_F(fileStackTest, sourcesOfOneNameAreRefused) {
  putStack("in/x/a.mrc", 0, 1, 2, 2);
  putStack("in/y/a.mrc", 1, 1, 2, 2);
  EXPECT_EQ(thrownMessage([&] { fileStack(folderPath("in"), "*/a.mrc", folderPath("out"), folderPath("aux")); }),
            "Error: Two source files of the file stack have the same name!\n");
  EXPECT_TRUE(entries(folder / "out").empty());
}

TEST_F(fileStackTest, appendedImageIsWrittenToAuxAndListedUnderDir) {
  fileStack stack(folderPath("work"), folderPath("aux"));
  stack.append(numbered(1, 4, 6), 1);
  EXPECT_EQ(stack.count, 1);
  EXPECT_EQ(stack.rows, 4);
  EXPECT_EQ(stack.cols, 6);
  ASSERT_EQ(stack.files.size(), 1u);
  EXPECT_EQ(stack.files[0], folderPath("work") + "0001219657.mrcs");
  EXPECT_EQ(entries(folder / "aux"), std::vector<std::string>{"0001219657.mrcs"});
  EXPECT_FALSE(fs::exists(folder / "work"));

  mrcFile written;
  written.read(at("aux/0001219657.mrcs"));
  EXPECT_EQ(headerWord(at("aux/0001219657.mrcs"), 12), 2);
  EXPECT_EQ(written.dataReal.shape[0], 1);
  EXPECT_TRUE(sameValues(written.dataReal.pieceGet(0), numbered(1, 4, 6)));

  // Clock-seeded, and of another shape: the stack's shape stays the first one's.
  stack.append(numbered(2, 2, 2));
  EXPECT_EQ(stack.count, 2);
  EXPECT_EQ(stack.rows, 4);
  EXPECT_EQ(stack.cols, 6);
  const std::string drawn = stack.files[1].substr(folderPath("work").size());
  EXPECT_TRUE(std::regex_match(stack.files[1], std::regex(".*/work/[0-9]{10}\\.mrcs"))) << stack.files[1];
  EXPECT_TRUE(fs::exists(folder / "aux" / drawn));
}

// One seed draws one name first; the stack then goes on drawing from the
// same generator rather than replacing the file that holds the name.
TEST_F(fileStackTest, takenNameIsDrawnAgain) {
  fileStack stack(folderPath("work"), folderPath("aux"));
  stack.append(numbered(1, 2, 2), 1);
  stack.append(numbered(2, 2, 2), 1);
  EXPECT_EQ(stack.files,
            (std::vector<std::string>{folderPath("work") + "0001219657.mrcs", folderPath("work") + "0006842899.mrcs"}));
  mrcFile first;
  first.read(at("aux/0001219657.mrcs"));
  EXPECT_TRUE(sameValues(first.dataReal.pieceGet(0), numbered(1, 2, 2)));

  // A name taken in the working folder is not listed a second time.
  putText("work2/0001219657.mrcs");
  fileStack other(folderPath("work2"), folderPath("aux2"));
  other.append(numbered(3, 2, 2), 1);
  EXPECT_EQ(other.files, std::vector<std::string>{folderPath("work2") + "0006842899.mrcs"});
  EXPECT_EQ(contents(at("work2/0001219657.mrcs")), "user data");

  // So is a name that a dangling link takes in the working folder.
  fs::create_directories(folder / "work3");
  fs::create_symlink(at("nowhere.mrcs"), folder / "work3" / "0001219657.mrcs");
  fileStack linked(folderPath("work3"), folderPath("aux3"));
  linked.append(numbered(4, 2, 2), 1);
  EXPECT_EQ(linked.files, std::vector<std::string>{folderPath("work3") + "0006842899.mrcs"});
  EXPECT_TRUE(fs::is_symlink(folder / "work3" / "0001219657.mrcs"));
  EXPECT_FALSE(fs::exists(folder / "nowhere.mrcs"));
}

TEST_F(fileStackTest, appendedImageIsRefusedWhenAuxIsGone) {
  fileStack stack(folderPath("work"), folderPath("aux"));
  fs::remove(folder / "aux");
  EXPECT_EQ(thrownMessage([&] { stack.append(numbered(1, 2, 2), 1); }),
            "Error: Unable to write MRC file of " + folderPath("aux") + "0001219657.mrcs!\n");
  EXPECT_EQ(stack.count, 0);
  EXPECT_TRUE(stack.files.empty());
}

// The names of a seed, checked against an independent computation of the
// same draws.
TEST(drawFileNameTest, followsTheSeed) {
  const struct {
    uint32_t seed;
    const char* names[3];
  } cases[] = {
      {1, {"0001219657", "0006842899", "0000332694"}},
      {42, {"0017141128", "0000571788", "0007562840"}},
      {123456789, {"0000769033", "0007884173", "0002455488"}},
      // Seeds are reduced modulo 2^31 - 1, and 0 becomes 1.
      {0, {"0001219657", "0006842899", "0000332694"}},
      {4294967295u, {"0001219657", "0006842899", "0000332694"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    minimalStandard generator(c.seed);
    for (const char* name : c.names) EXPECT_EQ(drawFileName(generator), name);
  }
}

TEST_F(fileStackTest, appendedPathIsReadOnlyForTheFirstImage) {
  putStack("in/a.mrc", 0, 1, 2, 3);
  fileStack stack(folderPath("work"), folderPath("aux"));
  EXPECT_EQ(thrownMessage([&] { stack.append(at("missing.mrc")); }),
            "Error: Unable to read MRC file of " + at("missing.mrc") + "!\n");
  stack.append(at("in/a.mrc"));
  EXPECT_EQ(stack.count, 1);
  EXPECT_EQ(stack.rows, 2);
  EXPECT_EQ(stack.cols, 3);
  stack.append(at("missing.mrc"));
  EXPECT_EQ(stack.count, 2);
  EXPECT_EQ(stack.files, (std::vector<std::string>{at("in/a.mrc"), at("missing.mrc")}));
}

TEST_F(fileStackTest, pieceSetWritesIntoDirUnderTheLastComponent) {
  putStack("in/a.mrc", 0, 1, 2, 3);
  const std::string source = contents(at("in/a.mrc"));
  fs::create_directories(folder / "work");
  fileStack stack(folderPath("work"), folderPath("aux"));
  stack.append(at("in/a.mrc"));
  stack.pieceSet(0, numbered(7, 4, 4));
  EXPECT_EQ(stack.files, std::vector<std::string>{folderPath("work") + "a.mrc"});
  EXPECT_EQ(entries(folder / "work"), std::vector<std::string>{"a.mrc"});
  EXPECT_EQ(contents(at("in/a.mrc")), source);
  EXPECT_EQ(stack.count, 1);
  EXPECT_EQ(stack.rows, 2);
  EXPECT_EQ(stack.cols, 3);
  EXPECT_TRUE(sameValues(stack.pieceGet(0), numbered(7, 4, 4)));
}

TEST_F(fileStackTest, indicesOutsideTheStackAreRefused) {
  putStack("in/a.mrc", 0, 1, 2, 3);
  putStack("in/empty.mrc", 0, 0, 2, 3);
  fileStack stack(folderPath("work"), folderPath("aux"));
  stack.append(at("in/a.mrc"));
  stack.append(at("in/empty.mrc"));
  const imageReal<float> image = numbered(1, 2, 3);
  const std::function<void()> refused[] = {
      [&] { stack.pieceGet(-1); },
      [&] { stack.pieceGet(2); },
      [&] { stack.get(0, 2, 0); },
      [&] { stack.get(0, 0, 3); },
      [&] { stack.get(0, -1, 0); },
      [&] { stack.get(3, 0, 0); },
      [&] { stack.pieceSet(2, image); },
      [&] { stack.pieceSet(-1, image); },
      // A file without sections holds no first image.
      [&] { stack.pieceGet(1); },
  };
  for (const auto& action : refused) EXPECT_EQ(thrownMessage(action), "Error: Index out of range!\n");
  EXPECT_EQ(stack.files, (std::vector<std::string>{at("in/a.mrc"), at("in/empty.mrc")}));
}

// An empty listed path has no last component: the write would name the
// working folder itself, and fails.
TEST_F(fileStackTest, pieceSetOnAnEmptyPathWritesNothing) {
  putStack("in/a.mrc", 0, 1, 2, 3);
  fs::create_directories(folder / "work");
  fileStack stack(folderPath("work"), folderPath("aux"));
  stack.append(at("in/a.mrc"));
  stack.append(std::string());
  EXPECT_EQ(thrownMessage([&] { stack.pieceSet(1, numbered(1, 2, 3)); }),
            "Error: Unable to write MRC file of " + folderPath("work") + "! " + at("work") + " is a folder.\n");
  EXPECT_TRUE(entries(folder / "work").empty());
}

// Folders are joined to file names as they are: without its slash a working
// folder would put the copies beside it, over the files a user keeps there.
TEST_F(fileStackTest, folderPathsWithoutTrailingSlashAreRefusedBeforeAnythingChanges) {
  putStack("in/a.mrc", 0, 1, 2, 2);
  putText("work/user.txt");
  putText("aux/old.mrcs");
  putText("worka.mrc");
  const std::string work = folderPath("work");
  const std::string aux = folderPath("aux");
  const struct {
    std::string dir;
    std::string auxDir;
    std::string refused;
  } cases[] = {
      {at("work"), aux, at("work")},
      {work, at("aux"), at("aux")},
      {"", aux, ""},
      {work, "", ""},
      {work + ".", aux, work + "."},
      // Control bytes are shown escaped, as in every message naming a file.
      {at("work\r"), aux, at("work") + "\\r"},
      // The working folder is checked first.
      {at("work"), at("aux"), at("work")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir + " " + c.auxDir);
    const std::string message = "Error: Folder path " + c.refused + " of the file stack does not end with \"/\"!\n";
    EXPECT_EQ(thrownMessage([&] { fileStack(c.dir, c.auxDir); }), message);
    EXPECT_EQ(thrownMessage([&] { fileStack(folderPath("in"), "*.mrc", c.dir, c.auxDir); }), message);
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"aux", "in", "work", "worka.mrc"}));
    EXPECT_EQ(entries(folder / "work"), std::vector<std::string>{"user.txt"});
    EXPECT_EQ(entries(folder / "aux"), std::vector<std::string>{"old.mrcs"});
    EXPECT_EQ(contents(at("worka.mrc")), "user data");
  }

  // The source is only the front of the pattern and needs no slash of its own.
  const fileStack stack(at("in"), "/*.mrc", work, aux);
  EXPECT_EQ(stack.files, std::vector<std::string>{work + "a.mrc"});
}

// Folder names that hold the pattern characters, and the folders they would
// match as patterns.
const char* const patternLikeFolders[] = {"w[1]", "a*b", "q?", "back\\slash"};
const char* const matchedByThem[] = {"w1", "aXb", "qX", "backslash"};

// The source folder is the folder named, not the folders its name would
// match as a pattern.
TEST_F(fileStackTest, sourceFolderNamesAreTakenAsWritten) {
  for (const char* decoy : matchedByThem) putStack(std::string(decoy) + "/b.mrc", 9, 1, 2, 2);
  int k = 0;
  for (const char* name : patternLikeFolders) {
    SCOPED_TRACE(name);
    putStack(std::string(name) + "/a.mrc", k, 1, 2, 2);
    const fileStack stack(folderPath(name), "*.mrc", folderPath("out"), folderPath("aux"));
    EXPECT_EQ(stack.files, std::vector<std::string>{folderPath("out") + "a.mrc"});
    EXPECT_TRUE(sameValues(stack.pieceGet(0), numbered(k, 2, 2)));
    EXPECT_EQ(entries(folder / "out"), std::vector<std::string>{"a.mrc"});
    ++k;
  }
}

// With the folder names read as patterns the source folder would not be
// found inside them, and their removal would take the sources along.
TEST_F(fileStackTest, sourceInsideFoldersWithPatternCharactersIsRefused) {
  for (const char* name : patternLikeFolders) {
    const std::string src = folderPath(std::string(name) + "/sub");
    const struct {
      std::string pattern;
      std::string dir;
      std::string auxDir;
    } cases[] = {
        {"*.mrc", folderPath(name), folderPath("aux")},
        {"*.mrc", folderPath("out"), folderPath(name)},
        // No match to find inside: only the folder itself shows it.
        {"*.none", folderPath(name), folderPath("aux")},
        {"*.none", folderPath("out"), folderPath(name)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(src + c.pattern + " " + c.dir + " " + c.auxDir);
      putStack(std::string(name) + "/sub/a.mrc", 0, 1, 2, 2);
      EXPECT_EQ(thrownMessage([&] { fileStack(src, c.pattern, c.dir, c.auxDir); }),
                "Error: Source folder is inside the working or aux folder of the file stack!\n");
      EXPECT_TRUE(fs::exists(folder / name / "sub" / "a.mrc"));
    }
  }
}

// pieceSet writes image i under the last component of files[i]: two listed
// files of one name would share one file.
TEST_F(fileStackTest, appendedPathOfAListedNameIsRefused) {
  putStack("a/x.mrcs", 0, 1, 2, 3);
  putStack("b/x.mrcs", 1, 1, 2, 3);
  putStack("b/y.mrcs", 2, 1, 2, 3);
  const struct {
    std::string first;
    std::string second;
  } cases[] = {
      {at("a/x.mrcs"), at("b/x.mrcs")},
      {at("a/x.mrcs"), at("a/x.mrcs")},
      {at("a/x.mrcs"), "x.mrcs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " " + c.second);
    fileStack stack(folderPath("work"), folderPath("aux"));
    stack.append(c.first);
    EXPECT_EQ(thrownMessage([&] { stack.append(c.second); }),
              "Error: Two source files of the file stack have the same name!\n");
    EXPECT_EQ(stack.count, 1);
    EXPECT_EQ(stack.files, std::vector<std::string>{c.first});
    stack.append(at("b/y.mrcs"));
    EXPECT_EQ(stack.count, 2);
  }

  // The copies a stack was made of count as listed too.
  fileStack copied(folderPath("a"), "*.mrcs", folderPath("work"), folderPath("aux"));
  EXPECT_EQ(thrownMessage([&] { copied.append(at("b/x.mrcs")); }),
            "Error: Two source files of the file stack have the same name!\n");
  EXPECT_EQ(copied.files, std::vector<std::string>{folderPath("work") + "x.mrcs"});
}

// Seed 1 draws 0001219657 first; a listed file of that name takes it.
TEST_F(fileStackTest, drawnNameOfAListedFileIsDrawnAgain) {
  putStack("in/0001219657.mrcs", 0, 1, 2, 2);
  fileStack stack(folderPath("work"), folderPath("aux"));
  stack.append(at("in/0001219657.mrcs"));
  stack.append(numbered(1, 2, 2), 1);
  EXPECT_EQ(stack.files, (std::vector<std::string>{at("in/0001219657.mrcs"), folderPath("work") + "0006842899.mrcs"}));
  EXPECT_EQ(entries(folder / "aux"), std::vector<std::string>{"0006842899.mrcs"});
}

// The working folder is the stack's own: an entry planted there, a link to a
// file or to where a file would be made, is replaced, not written through.
TEST_F(fileStackTest, pieceSetReplacesALinkInDirInsteadOfWritingThroughIt) {
  putStack("in/a.mrc", 0, 1, 2, 3);
  putText("outside/target.mrc");
  const std::string targets[] = {"target.mrc", "missing.mrc"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    fs::create_directories(folder / "work");
    fs::create_symlink(folder / "outside" / target, folder / "work" / "a.mrc");
    fileStack stack(folderPath("work"), folderPath("aux"));
    stack.append(at("in/a.mrc"));
    stack.pieceSet(0, numbered(7, 4, 4));
    EXPECT_FALSE(fs::is_symlink(folder / "work" / "a.mrc"));
    EXPECT_TRUE(fs::is_regular_file(folder / "work" / "a.mrc"));
    EXPECT_TRUE(sameValues(stack.pieceGet(0), numbered(7, 4, 4)));
    EXPECT_EQ(entries(folder / "outside"), std::vector<std::string>{"target.mrc"});
    EXPECT_EQ(contents(at("outside/target.mrc")), "user data");
    fs::remove_all(folder / "work");
  }
}

// A write that fails after the name was reserved takes the reservation back:
// an empty file under a drawn name is no image.
TEST_F(fileStackTest, failedWriteOfAnAppendedImageLeavesNoFile) {
  const std::string aux = folderPath("aux");
  fileStack stack(folderPath("work"), aux);
  // The name is reserved as an empty file; its 1040 bytes do not fit under
  // the file-size limit, with its signal ignored, as on a full disk.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const rlimit small = {512, before.rlim_max};
  void (*const earlierDisposition)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string message = thrownMessage([&] { stack.append(numbered(1, 2, 2), 1); });
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, earlierDisposition);
  EXPECT_EQ(message, "Error: Unable to write MRC file of " + aux + "0001219657.mrcs! File too large.\n");
  EXPECT_TRUE(entries(aux).empty());
  EXPECT_EQ(stack.count, 0);
  EXPECT_TRUE(stack.files.empty());
  // The name itself was free: it was reserved before the write failed.
  EXPECT_EQ(createNewFile(aux + "0001219657.mrcs"), newFileResult::created);
}

// A name is drawn a thousand times at most: a free thousandth name is still
// used, and when it is taken too the names have run out.
TEST_F(fileStackTest, appendReportsWhenEveryDrawnNameIsTaken) {
  constexpr uint32_t seed = 7;
  std::vector<std::string> drawn;
  minimalStandard generator(seed);
  for (int k = 0; k < 1000; ++k) drawn.push_back(drawFileName(generator) + ".mrcs");
  ASSERT_EQ(std::find(drawn.begin(), drawn.end() - 1, drawn.back()), drawn.end() - 1);
  const std::string aux = folderPath("aux");

  fileStack lastFree(folderPath("work"), aux);
  for (size_t k = 0; k + 1 < drawn.size(); ++k) std::ofstream(aux + drawn[k]) << "taken";
  lastFree.append(numbered(1, 2, 2), seed);
  EXPECT_EQ(lastFree.files, std::vector<std::string>{folderPath("work") + drawn.back()});

  // The folder is named with its control bytes escaped.
  fileStack tabbed(folderPath("work"), at("aux\t/"));
  for (const std::string& name : drawn) std::ofstream(at("aux\t/") + name) << "taken";
  EXPECT_EQ(thrownMessage([&] { tabbed.append(numbered(1, 2, 2), seed); }),
            "Error: No free file name for a new image of the file stack in " + at("aux") +
                "\\t/: 1000 drawn names were all taken!\n");

  fileStack stack(folderPath("work"), aux);
  for (const std::string& name : drawn) std::ofstream(aux + name) << "taken";
  const size_t taken = entries(aux).size();
  EXPECT_EQ(
      thrownMessage([&] { stack.append(numbered(1, 2, 2), seed); }),
      "Error: No free file name for a new image of the file stack in " + aux + ": 1000 drawn names were all taken!\n");
  EXPECT_EQ(stack.count, 0);
  EXPECT_TRUE(stack.files.empty());
  EXPECT_EQ(entries(aux).size(), taken);
}

}  // namespace
