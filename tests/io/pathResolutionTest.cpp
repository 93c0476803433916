// Where writing a path lands, found one component at a time: links followed
// in every component and read in their own folder, a chain or loop stopped
// at the kernel's limit, links planted by other users in shared sticky
// folders never followed, and the kernel's own links left to the kernel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/pathResolution.h"
#include "tests/support/scratchFolderTest.h"

namespace {

namespace fs = std::filesystem;

class pathResolution : public scratchFolderTest {
protected:
  void SetUp() override {
    scratchFolderTest::SetUp();
    fs::create_directory(folder / "sub");
    std::ofstream(at("file.mrcs")) << "a file";
    fs::create_symlink("../target.mrcs", folder / "sub" / "up.mrcs");
    fs::create_symlink("sub/up.mrcs", folder / "twice.mrcs");
    fs::create_symlink("/absent/where.mrcs", folder / "absolute.mrcs");
    fs::create_symlink("loopB", folder / "loopA");
    fs::create_symlink("loopA", folder / "loopB");
    fs::create_symlink("sub", folder / "folderLink");
    fs::create_symlink("sub/", folder / "slashLink");
    fs::create_symlink(at("sub"), folder / "absoluteFolderLink");
    fs::create_symlink("file.mrcs", folder / "toFile.mrcs");
    // c1 -> c2 -> ... -> c41 -> end.mrcs: 41 links from c1, 40 from c2.
    for (int k = 1; k <= 41; ++k)
      fs::create_symlink(k == 41 ? "end.mrcs" : "c" + std::to_string(k + 1), folder / ("c" + std::to_string(k)));
  }

  // The folder the landing is in, as a path of this test's.
  static bool inFolder(const pathLanding& landing, const std::string& path) {
    struct stat expected {};
    if (stat(path.c_str(), &expected) != 0) return false;
    return landing.folderStatus.st_dev == expected.st_dev && landing.folderStatus.st_ino == expected.st_ino;
  }
};

TEST_F(pathResolution, linksAreFollowedInEveryComponent) {
  struct landingCase {
    std::string path;
    std::string folder;  // empty: refused
    std::string name;
    bool exists;
  };
  const std::vector<landingCase> cases = {
      {at("plain.mrcs"), at(""), "plain.mrcs", false},
      {at("file.mrcs"), at(""), "file.mrcs", true},
      {at("toFile.mrcs"), at(""), "file.mrcs", true},
      {at("sub/up.mrcs"), at(""), "target.mrcs", false},
      {at("twice.mrcs"), at(""), "target.mrcs", false},
      {at("sub/../plain.mrcs"), at(""), "plain.mrcs", false},
      {at("folderLink/x.mrcs"), at("sub"), "x.mrcs", false},
      {at("slashLink/x.mrcs"), at("sub"), "x.mrcs", false},
      {at("absoluteFolderLink//x.mrcs"), at("sub"), "x.mrcs", false},
      {at("folderLink/up.mrcs"), at(""), "target.mrcs", false},
      {at("c2"), at(""), "end.mrcs", false},
      // Refused: a folder that is not there, a loop, one link more than the
      // kernel follows, a file taken as a folder, paths that end in a folder.
      {at("absolute.mrcs"), "", "", false},
      {at("loopA"), "", "", false},
      {at("c1"), "", "", false},
      {at("file.mrcs/x.mrcs"), "", "", false},
      {at("sub/"), "", "", false},
      {at("sub/."), "", "", false},
      {at("sub/.."), "", "", false},
      {at("slashLink"), "", "", false},
      {at("none/x.mrcs"), "", "", false},
      {"", "", "", false},
      {at(std::string(256, 'n')), "", "", false},
  };
  for (const landingCase& c : cases) {
    SCOPED_TRACE(c.path);
    const pathLanding landing = resolveForWriting(c.path, true);
    if (c.folder.empty()) {
      EXPECT_EQ(landing.kind, landingKind::refused);
      continue;
    }
    ASSERT_EQ(landing.kind, landingKind::entry);
    EXPECT_TRUE(inFolder(landing, c.folder));
    EXPECT_EQ(landing.name, c.name);
    EXPECT_EQ(landing.exists(), c.exists);
  }
}

// A refusal carries why, and the entry as the walk met it: spelt as the path
// and the links on the way lead there, so that a message can name what the
// user can find.
TEST_F(pathResolution, aRefusalNamesTheEntryAsTheWalkMetIt) {
  struct refusalCase {
    std::string path;
    writeCause cause;
    std::string entry;
    int error;
  };
  const std::vector<refusalCase> cases = {
      {at("none/x.mrcs"), writeCause::missingFolder, at("none"), ENOENT},
      {at("absolute.mrcs"), writeCause::missingFolder, "/absent", ENOENT},
      {at("file.mrcs/x.mrcs"), writeCause::notAFolder, at("file.mrcs"), ENOTDIR},
      {at("toFile.mrcs/x.mrcs"), writeCause::notAFolder, at("file.mrcs"), ENOTDIR},
      {at("folderLink/up.mrcs/x.mrcs"), writeCause::missingFolder, at("sub/../target.mrcs"), ENOENT},
      {at("sub/"), writeCause::isFolder, at("sub"), EISDIR},
      {at("loopA"), writeCause::unreachable, at("loopA"), ELOOP},
      {at(std::string(256, 'n')), writeCause::unreachable, at(std::string(256, 'n')), ENAMETOOLONG},
  };
  for (const refusalCase& c : cases) {
    SCOPED_TRACE(c.path);
    const pathLanding landing = resolveForWriting(c.path, true);
    ASSERT_EQ(landing.kind, landingKind::refused);
    EXPECT_EQ(landing.failure.cause, c.cause);
    EXPECT_EQ(landing.failure.entry, c.entry);
    EXPECT_EQ(landing.failure.error, c.error);
  }
}

TEST_F(pathResolution, withoutFollowingTheLastLinkItIsTheEntry) {
  const pathLanding link = resolveForWriting(at("folderLink/../toFile.mrcs"), false);
  ASSERT_EQ(link.kind, landingKind::entry);
  EXPECT_EQ(link.name, "toFile.mrcs");
  ASSERT_TRUE(link.exists());
  EXPECT_TRUE(S_ISLNK(link.entryStatus.st_mode));
}

// Standard output and the descriptors are links of the kernel's into its
// process file system, which only the kernel can resolve: there it follows
// its own links one component at a time, and a folder they lead to elsewhere
// (a process's working folder) is walked as any other.
TEST_F(pathResolution, theKernelsOwnLinksAreLeftToTheKernel) {
  struct kernelCase {
    std::string path, folder, name;
  };
  const std::vector<kernelCase> cases = {
      {"/dev/stdout", "/proc/self/fd", "1"},
      {"/dev/fd/2", "/proc/self/fd", "2"},
      {"/proc/self/fd/1", "/proc/self/fd", "1"},
  };
  for (const kernelCase& c : cases) {
    SCOPED_TRACE(c.path);
    if (!fs::exists(fs::symlink_status(c.path))) continue;
    const pathLanding landing = resolveForWriting(c.path, true);
    ASSERT_EQ(landing.kind, landingKind::kernelsOwn);
    EXPECT_EQ(landing.name, c.name);
    EXPECT_TRUE(inFolder(landing, c.folder));
  }
  ASSERT_EQ(chdir(folder.c_str()), 0);
  const pathLanding throughWorkingFolder = resolveForWriting("/proc/self/cwd/sub/x.mrcs", true);
  ASSERT_EQ(chdir("/"), 0);
  ASSERT_EQ(throughWorkingFolder.kind, landingKind::entry);
  EXPECT_TRUE(inFolder(throughWorkingFolder, at("sub")));
  EXPECT_EQ(throughWorkingFolder.name, "x.mrcs");
}

// A link in a sticky folder that others may write is followed only when it
// belongs to this process's user or to the folder's owner: in the last
// component and in every folder on the way, also when the user's own link
// leads there. Root alone can make entries of other users.
TEST_F(pathResolution, linksPlantedByOthersInSharedStickyFoldersAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: entries of other users cannot be made";
  constexpr uid_t folderOwner = 65533;
  constexpr uid_t planter = 65534;
  const auto makeFolder = [&](const char* name, mode_t mode) {
    fs::create_directory(folder / name);
    ASSERT_EQ(chown(at(name).c_str(), folderOwner, folderOwner), 0);
    ASSERT_EQ(chmod(at(name).c_str(), mode), 0);
  };
  makeFolder("shared", 01777);
  makeFolder("team", 01770);
  makeFolder("open", 0777);
  fs::create_directory(folder / "results");
  const auto link = [&](const std::string& name, const std::string& target, uid_t owner) {
    fs::create_symlink(target, folder / name);
    ASSERT_EQ(lchown(at(name).c_str(), owner, owner), 0);
  };
  link("shared/run1", "../results", planter);
  link("team/run1", "../results", planter);
  link("open/run1", "../results", planter);
  link("shared/mine", "../results", geteuid());
  link("shared/owners", "../results", folderOwner);
  link("shared/planted.mrcs", "../results/x.mrcs", planter);
  link("mine.mrcs", "shared/run1/al.mrcs", geteuid());
  struct plantCase {
    std::string path;
    bool followed;
  };
  const std::vector<plantCase> cases = {
      {"shared/run1/al.mrcs", false},  {"team/run1/al.mrcs", false},
      {"shared/planted.mrcs", false},  {"mine.mrcs", false},
      {"open/run1/al.mrcs", true},     {"shared/mine/al.mrcs", true},
      {"shared/owners/al.mrcs", true},
  };
  for (const plantCase& c : cases) {
    SCOPED_TRACE(c.path);
    const pathLanding landing = resolveForWriting(at(c.path), true);
    if (!c.followed) {
      EXPECT_EQ(landing.kind, landingKind::refused);
      continue;
    }
    ASSERT_EQ(landing.kind, landingKind::entry);
    EXPECT_TRUE(inFolder(landing, at("results")));
  }
}

}  // namespace
