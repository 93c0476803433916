/*
 * Checks the file and folder helpers against real trees built in a scratch folder: removing a
 * folder tree, removing one file, creating a file without replacing one, and telling whether one
 * path lies within another. Each test lays out files, folders and symbolic links through putFile
 * and std::filesystem, calls a helper, then checks both its return value and what is left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "io/fileSystem.h"
#include "tests/support/scratchFolderTest.h"

namespace {

namespace fs = std::filesystem;

class fileSystemTest : public scratchFolderTest {
protected:
  // Creates any missing parent folders first, so one call can place a file at any depth; the short
  // text gives the file content.
  void putFile(const fs::path& path) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "kept";
  }
};

// Links inside the folder go with it; what they point at stays.
TEST_F(fileSystemTest, removesAFolderTreeButNotTheTargetsOfItsLinks) {
  putFile(folder / "outside" / "file.txt");
  putFile(folder / "tree" / "a.mrcs");
  putFile(folder / "tree" / "sub" / "deeper" / "b.mrcs");
  // This link leads out of the tree, so removal must drop the link itself rather than follow it
  // and empty the outside folder.
  fs::create_symlink(folder / "outside", folder / "tree" / "sub" / "folderLink");
  fs::create_symlink(folder / "outside" / "file.txt", folder / "tree" / "fileLink");

  EXPECT_TRUE(removeFolder(at("tree") + "/"));
  EXPECT_FALSE(fs::exists(folder / "tree"));
  // The file is reachable through both links, yet it must survive the removal.
  EXPECT_TRUE(fs::exists(folder / "outside" / "file.txt"));
}

// Paths that are not a folder of their own, or that rmdir cannot remove,
// are left whole instead of being emptied first.
TEST_F(fileSystemTest, leavesWhatItMustNotRemove) {
  putFile(folder / "target" / "file.txt");
  fs::create_symlink(folder / "target", folder / "link");
  putFile(folder / "plain.txt");
  // Each entry is refused: a link to a folder with or without a slash, a plain file, paths ending
  // in a dot or dot-dot component, a folder that does not exist, and the empty path.
  const std::string refused[] = {
      at("link") + "/",    at("link"), at("plain.txt"), at("target") + "/.", at("target") + "/sub/..",
      at("missing") + "/", ""};
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(removeFolder(path));
  }
  EXPECT_TRUE(fs::exists(folder / "target" / "file.txt"));
  // The refused link must still be a link, not emptied or replaced.
  EXPECT_TRUE(fs::is_symlink(folder / "link"));
  EXPECT_TRUE(fs::exists(folder / "plain.txt"));
}

TEST_F(fileSystemTest, newFileNeverReplacesAnExistingOne) {
  const std::string path = at("name.mrcs");
  EXPECT_EQ(createNewFile(path), newFileResult::created);
  std::ofstream(path) << "first";
  // The second call reports taken and leaves the text written after the first call unchanged.
  EXPECT_EQ(createNewFile(path), newFileResult::taken);
  std::ifstream in(path);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "first");
  // A missing parent folder gives failed rather than taken.
  EXPECT_EQ(createNewFile(at("missing") + "/name.mrcs"), newFileResult::failed);
}

// A link goes as a link; a folder is never removed.
TEST_F(fileSystemTest, removesAFileButNotAFolder) {
  putFile(folder / "target.txt");
  putFile(folder / "plain.txt");
  fs::create_symlink(folder / "target.txt", folder / "link");
  fs::create_directories(folder / "empty");
  EXPECT_TRUE(removeFile(at("plain.txt")));
  EXPECT_TRUE(removeFile(at("link")));
  // Even an empty folder is refused.
  EXPECT_FALSE(removeFile(at("empty")));
  EXPECT_FALSE(removeFile(at("missing")));
  EXPECT_FALSE(fs::exists(folder / "plain.txt"));
  EXPECT_FALSE(fs::is_symlink(folder / "link"));
  EXPECT_TRUE(fs::exists(folder / "target.txt"));
  EXPECT_TRUE(fs::is_directory(folder / "empty"));
}

TEST_F(fileSystemTest, pathWithinResolvesLinks) {
  fs::create_directories(folder / "out" / "in");
  fs::create_directories(folder / "outer");
  fs::create_symlink(folder / "out" / "in", folder / "alias");
  EXPECT_TRUE(pathWithin(at("out") + "/in/", at("out") + "/"));
  EXPECT_TRUE(pathWithin(at("out") + "/", at("out")));
  // The alias resolves to out/in, so it counts as within out.
  EXPECT_TRUE(pathWithin(at("alias") + "/", at("out") + "/"));
  EXPECT_FALSE(pathWithin(at("outer") + "/", at("out") + "/"));
  // A folder is not within its own child.
  EXPECT_FALSE(pathWithin(at("out") + "/", at("out") + "/in/"));
  EXPECT_FALSE(pathWithin(at("missing") + "/", at("out") + "/"));
  // The empty prefix names no folder of its own.
  EXPECT_FALSE(pathWithin(at("out") + "/", ""));
}

// Folders still to be made are taken as the folders they would be.
TEST_F(fileSystemTest, folderWithinComparesTheFoldersOnDisk) {
  fs::create_directories(folder / "out" / "in");
  fs::create_directories(folder / "outer");
  fs::create_symlink(folder / "out", folder / "alias");
  // Paths under new and newer do not exist, so they are compared as the folders they would become;
  // newer is not within new even though its name starts with new.
  const struct {
    std::string path;
    std::string folder;
    bool within;
  } cases[] = {
      {at("out") + "/in/", at("out") + "/", true},
      {at("out") + "/./", at("out"), true},
      {at("alias") + "/in/", at("out") + "/", true},
      {at("out") + "/in/", at("alias") + "/", true},
      {at("out") + "/in/..//", at("out") + "/", true},
      {at("out") + "/new/deeper/", at("out") + "/", true},
      {at("new") + "/", at("./new") + "/", true},
      {at("new") + "/deeper/", at("new") + "/", true},
      {at("out") + "/", "/", true},
      {at("outer") + "/", at("out") + "/", false},
      {at("out") + "/", at("out") + "/in/", false},
      {at("out") + "/", at("new") + "/", false},
      {at("newer") + "/", at("new") + "/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " in " + c.folder);
    EXPECT_EQ(folderWithin(c.path, c.folder), c.within);
  }
}

}  // namespace
