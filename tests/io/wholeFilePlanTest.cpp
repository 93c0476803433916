// Whole-file writes whose end meets what only another file system shows: an
// fsync that fails, a rename or an access list refused once the new file is
// whole, a sticky folder's rule. The syncs are part of the write, and the
// body runs exactly once whichever way the file goes.
//
// A file system that fails these calls is met through the preloaded library
// of the tests, which a process must start with: each case runs its write in
// a fresh copy of this test binary with the library preloaded, by a helper
// test that is disabled for ordinary runs and reports what it saw in a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "io/wholeFile.h"
#include "tests/support/accessLists.h"
#include "tests/support/ordinaryUser.h"
#include "tests/support/preloadedShim.h"
#include "tests/support/runCapture.h"
#include "tests/support/sameBytes.h"
#include "tests/support/scratchFolderTest.h"

namespace {

using namespace accessLists;

namespace fs = std::filesystem;

const std::string earlier = "the earlier run's file";
const std::string later(300000, 'n');

// The helper's settings: the path it writes, whether it syncs, and the file
// it reports to.
const char* const pathVariable = "QORV_TEST_WRITE_PATH";
const char* const syncVariable = "QORV_TEST_WRITE_SYNC";
const char* const reportVariable = "QORV_TEST_WRITE_REPORT";
const char* const helperFilter = "--gtest_filter=wholeFilePlanHelper.DISABLED_writesAsItsEnvironmentSays";

// Writes `later` to the path the environment names and reports whether the
// write succeeded and how often the body ran: "<0 or 1> <runs>".
TEST(wholeFilePlanHelper, DISABLED_writesAsItsEnvironmentSays) {
  const char* path = std::getenv(pathVariable);
  const char* sync = std::getenv(syncVariable);
  const char* report = std::getenv(reportVariable);
  if (path == nullptr || sync == nullptr || report == nullptr) GTEST_SKIP() << "started without a write to make";
  int bodyRuns = 0;
  const writeOutcome written =
      writeWholeFile(path, {linkHandling::followLinks, std::string(sync) == "1"}, [&bodyRuns](std::ostream& out) {
        ++bodyRuns;
        for (size_t k = 0; k < later.size(); k += 1000) out.write(&later[k], 1000);
      });
  std::ofstream(report) << (written ? 1 : 0) << ' ' << bodyRuns << '\n';
}

// What the helper saw; `reported` is false when it reported nothing.
struct helperReport {
  bool reported = false;
  bool written = false;
  int bodyRuns = -1;
};

class wholeFilePlanTest : public scratchFilesTest {
protected:
  // The write of `name` made by the helper with the shim's settings, as the
  // ordinary user when `ordinary` is set (nobody, when this is root).
  helperReport writeInAnotherProcess(const std::string& name, bool sync, std::vector<std::string> settings,
                                     bool ordinary) const {
    const std::string report = at("report");
    settings.push_back(std::string(pathVariable) + "=" + at(name));
    settings.push_back(std::string(syncVariable) + "=" + (sync ? "1" : "0"));
    settings.push_back(std::string(reportVariable) + "=" + report);
    // What this run was told of its report and its shard is not the
    // helper's: one shard, so that the helper is in it, and no report.
    settings.insert(settings.end(), {"GTEST_OUTPUT=", "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"});
    const runLimits limits = preloaded(settings, ordinary ? ordinaryUser::limits() : runLimits());
    // The child of the fork execs the binary it runs, this one.
    const capturedRun run =
        runBinary("/proc/self/exe", {"--gtest_also_run_disabled_tests", helperFilter}, "", "", limits);
    // A sanitizer's report in the helper ends it with a failure too.
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    helperReport seen;
    std::ifstream in(report);
    int written = -1;
    if (!(in >> written >> seen.bodyRuns)) {
      ADD_FAILURE() << "the helper reported nothing (status " << run.status << "):\n" << run.out << run.err;
      return seen;
    }
    fs::remove(report);
    seen.reported = true;
    seen.written = written == 1;
    return seen;
  }
};

// The file's inode, mode, owner, group and access list: what an in-place
// rewrite keeps.
std::string factsOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return "(missing)";
  std::ostringstream facts;
  facts << status.st_ino << ' ' << std::oct << (status.st_mode & 07777) << std::dec << ' ' << status.st_uid << ' '
        << status.st_gid << ' ' << attribute(path, accessListName);
  return facts.str();
}

// A case: what stands in the folder "d" before the write of d/out.mrcs, how
// the file system behaves, who writes, and what the write must report. In
// every case the name ends up holding the new bytes: where a write fails,
// only a sync failed, after the data had reached the name.
struct planCase {
  const char* name;
  bool needsRoot;
  std::function<void()> prepare;
  std::vector<std::string> settings;
  bool sync;
  bool ordinary;
  bool written;
  // The earlier file rewritten in place rather than replaced.
  bool inPlace;
};

class wholeFilePlanCases : public wholeFilePlanTest {
protected:
  void SetUp() override {
    wholeFilePlanTest::SetUp();
    fs::create_directory(folder / "d");
  }

  void withEarlier() const { put("d/out.mrcs", earlier); }

  // The earlier file given to the ordinary user, its folder then closed to
  // new files: the file can only be rewritten in place.
  void inLockedFolder() const {
    withEarlier();
    ordinaryUser::handOver(folder);
    ASSERT_EQ(chmod(at("d").c_str(), 0555), 0);
  }

  void run(const std::vector<planCase>& cases) {
    for (const planCase& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.needsRoot && !ordinaryUser::runningAsRoot()) continue;
      chmod(at("d").c_str(), 0755);
      fs::remove_all(folder);
      fs::create_directories(folder / "d");
      // The helper writes its report where it writes.
      if (c.ordinary) ordinaryUser::handOver(folder);
      c.prepare();
      const std::string before = factsOf(at("d/out.mrcs"));
      const helperReport seen = writeInAnotherProcess("d/out.mrcs", c.sync, c.settings, c.ordinary);
      ASSERT_TRUE(seen.reported);
      EXPECT_EQ(seen.written, c.written);
      EXPECT_EQ(seen.bodyRuns, 1);
      EXPECT_TRUE(sameBytes(contents("d/out.mrcs"), later));
      if (c.inPlace) {
        EXPECT_EQ(factsOf(at("d/out.mrcs")), before);
      } else {
        EXPECT_NE(factsOf(at("d/out.mrcs")), before);
      }
      EXPECT_EQ(names("d"), std::vector<std::string>({"out.mrcs"}));
    }
    chmod(at("d").c_str(), 0755);
  }
};

// With syncToDisk, an in-place rewrite is synced like a replacement, and a
// sync that fails with EIO (a failing disk) fails the write, of the file or
// of its folder; a folder that its file system cannot sync (EINVAL) is no
// failure.
TEST_F(wholeFilePlanCases, theSyncsAreThoseOfTheWrite) {
  const auto plain = [] {};
  const auto replacing = [this] { withEarlier(); };
  const auto locked = [this] { inLockedFolder(); };
  const std::string fileFails = failingWith("QORV_SHIM_FSYNC_FILE", EIO);
  const std::string folderFails = failingWith("QORV_SHIM_FSYNC_FOLDER", EIO);
  const std::string folderCannot = failingWith("QORV_SHIM_FSYNC_FOLDER", EINVAL);
  run({
      {"an in-place rewrite whose sync fails", false, locked, {fileFails}, true, true, false, true},
      {"an in-place rewrite not asked to sync", false, locked, {fileFails}, false, true, true, true},
      {"a new file whose folder's sync fails", false, plain, {folderFails}, true, false, false, false},
      {"a replacement whose folder's sync fails", false, replacing, {folderFails}, true, false, false, false},
      {"a folder that cannot be synced", false, plain, {folderCannot}, true, false, true, false},
  });
}

// The body runs once where the new file cannot take the earlier one's place
// by rename: in a sticky folder, the folder owner's file written by another
// user, whose rename the folder would refuse (foreseen, so the file is
// rewritten in place from the start); an access list that the new file
// cannot be given, and a file system without rename, both met only once the
// new file is whole, which is then copied in place.
TEST_F(wholeFilePlanCases, theBodyRunsOnceWhereTheRenameCannotBeMade) {
  const auto plain = [] {};
  const auto replacing = [this] { withEarlier(); };
  const auto stickyOwners = [this] {
    // Another user's shared folder, and its owner's file that the ordinary
    // user may write.
    constexpr uid_t folderOwner = 65533;
    withEarlier();
    ASSERT_EQ(chown(at("d").c_str(), folderOwner, folderOwner), 0);
    ASSERT_EQ(chmod(at("d").c_str(), 01777), 0);
    ASSERT_EQ(chown(at("d/out.mrcs").c_str(), folderOwner, folderOwner), 0);
    ASSERT_EQ(chmod(at("d/out.mrcs").c_str(), 0666), 0);
  };
  const auto withAccessList = [this] {
    withEarlier();
    // u::rw-, u:nobody:rw-, g::r--, m::rw-, o::---
    const std::string list = accessList({{0x01, 6, 0xffffffffu},
                                         {0x02, 6, 65534},
                                         {0x04, 4, 0xffffffffu},
                                         {0x10, 6, 0xffffffffu},
                                         {0x20, 0, 0xffffffffu}});
    ASSERT_EQ(setxattr(at("d/out.mrcs").c_str(), accessListName, list.data(), list.size(), 0), 0);
  };
  const std::string noRename = failingWith("QORV_SHIM_RENAME", ENOSYS);
  const std::string listRefused = failingWith("QORV_SHIM_SET_ACCESS_LIST", EPERM);
  run({
      {"the folder owner's file in a sticky folder", true, stickyOwners, {}, true, true, true, true},
      {"an access list the new file cannot be given", false, withAccessList, {listRefused}, true, false, true, true},
      {"a new file where rename is unsupported", false, plain, {noRename}, true, false, true, false},
      {"a replacement where rename is unsupported", false, replacing, {noRename}, true, false, true, true},
  });
}

}  // namespace
