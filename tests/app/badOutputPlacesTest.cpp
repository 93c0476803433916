// The bad-input matrix on the places outputs are written to, run as the user
// runs the program: shared sticky folders with entries planted by other
// users, file systems that refuse a mode change, an owner or a rename,
// signals in the middle of a write, access control lists, the kernel's own
// links to standard output and paths near the system's limit. Every file is
// compared byte for byte with what an unhindered run writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "io/fileSystem.h"
#include "tests/app/outputRuns.h"
#include "tests/app/runFixtures.h"
#include "tests/support/accessLists.h"
#include "tests/support/preloadedShim.h"
#include "tests/support/runCapture.h"

namespace {

using namespace runFixtures;
using namespace outputRuns;
using namespace accessLists;
namespace fs = std::filesystem;

const std::string stackFile = "out.mrcs";
const std::string referenceFile = "out_ref.mrcs";
const std::string tableFile = "out_alignment.xmd";

struct stat statusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

void putEarlierOutputs(const scratchFolder& folder) {
  for (const std::string& name : outputNames) {
    writeText(folder / name, "earlier " + name);
    chmod((folder / name).c_str(), 0640);
  }
}

// A file system that refuses chmod and chown (vfat, exfat, some FUSE and
// network mounts) or rename: new outputs and replaced ones are all written,
// the same bytes as on a plain disk.
TEST(badInput, fileSystemsWithoutModesOwnersOrRenameGetEveryOutput) {
  struct fileSystemCase {
    const char* name;
    std::vector<std::string> settings;
  };
  const std::vector<fileSystemCase> cases = {
      {"chmodRefused", {failingWith("QORV_SHIM_FCHMOD", EPERM), failingWith("QORV_SHIM_FCHOWN", EPERM)}},
      {"chmodMissing", {failingWith("QORV_SHIM_FCHMOD", ENOSYS), failingWith("QORV_SHIM_FCHOWN", ENOSYS)}},
      {"chmodUnsupported", {failingWith("QORV_SHIM_FCHMOD", EOPNOTSUPP), failingWith("QORV_SHIM_FCHOWN", EOPNOTSUPP)}},
      {"renameMissing", {failingWith("QORV_SHIM_RENAME", ENOSYS)}},
      {"renameUnsupported", {failingWith("QORV_SHIM_RENAME", EOPNOTSUPP)}},
  };
  for (const fileSystemCase& c : cases)
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (replacing ? ", replacing earlier outputs" : ", new outputs"));
      scratchFolder folder;
      writeInput(folder);
      if (replacing) putEarlierOutputs(folder);
      const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun("out.mrcs"), folder.path(), "", preloaded(c.settings));
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      for (const std::string& name : outputNames) EXPECT_EQ(readText(folder / name), unhindered().at(name)) << name;
      EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
    }
}

// Signals that end the process in the middle of its first write (the table):
// every earlier output stays byte for byte and no temporary file is left.
TEST(badInput, aSignalDuringAWriteLeavesTheEarlierOutputsAndNoTemporary) {
  const std::vector<int> signals = {SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGABRT, SIGRTMIN + 3};
  for (const int signalNumber : signals) {
    SCOPED_TRACE(strsignal(signalNumber));
    scratchFolder folder;
    writeInput(folder);
    putEarlierOutputs(folder);
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun("out.mrcs"), folder.path(), "",
                                      preloaded({"QORV_SHIM_SIGNAL_IN_HIDDEN_WRITE=" + std::to_string(signalNumber)}));
    EXPECT_EQ(run.status, 128 + signalNumber) << run.err;
    for (const std::string& name : outputNames) EXPECT_EQ(readText(folder / name), "earlier " + name);
    EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
  }
}

constexpr uint32_t nobody = 65534;

// A replaced output keeps its access control list, its other attributes,
// its bits and its owner; a replaced output without a list does not take the
// folder's default list; and where the list cannot be set on the new file,
// the file is rewritten in place and keeps it.
TEST(badInput, aReplacedOutputKeepsItsAccessListAttributesBitsAndOwner) {
  // u::rw-, u:nobody:rw-, g::r--, m::rw-, o::---: a 0640 file given to one
  // more user shows 0660.
  const std::string list = accessList({{userObject, 6, noId},
                                       {namedUser, 6, nobody},
                                       {groupObject, 4, noId},
                                       {maskEntry, 6, noId},
                                       {otherEntry, 0, noId}});
  const std::string folderDefault = accessList({{userObject, 7, noId},
                                                {namedUser, 7, nobody},
                                                {groupObject, 5, noId},
                                                {maskEntry, 7, noId},
                                                {otherEntry, 5, noId}});
  for (const bool listRefused : {false, true}) {
    SCOPED_TRACE(listRefused ? "the list cannot be set on a new file" : "plain disk");
    scratchFolder folder;
    writeInput(folder);
    putEarlierOutputs(folder);
    const std::string stack = folder / stackFile;
    const std::string reference = folder / referenceFile;
    if (setxattr(stack.c_str(), accessListName, list.data(), list.size(), 0) != 0)
      GTEST_SKIP() << "no access control lists on this file system: " << std::strerror(errno);
    ASSERT_EQ(
        setxattr(folder.path().c_str(), "system.posix_acl_default", folderDefault.data(), folderDefault.size(), 0), 0);
    const bool userAttributes = setxattr(stack.c_str(), "user.pipeline", "stage 2", 7, 0) == 0;
    if (geteuid() == 0) {
      ASSERT_EQ(chown(reference.c_str(), nobody, nobody), 0);
    }
    const struct stat stackBefore = statusOf(stack);
    const struct stat referenceBefore = statusOf(reference);
    ASSERT_EQ(stackBefore.st_mode & 07777, 0660u);

    const runLimits limits = listRefused ? preloaded({failingWith("QORV_SHIM_SET_ACCESS_LIST", EPERM)}) : runLimits();
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun("out.mrcs"), folder.path(), "", limits);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& name : outputNames) EXPECT_EQ(readText(folder / name), unhindered().at(name)) << name;
    EXPECT_EQ(attribute(stack, accessListName), list);
    if (userAttributes) {
      EXPECT_EQ(attribute(stack, "user.pipeline"), "stage 2");
    }
    EXPECT_EQ(attribute(reference, accessListName), "(none)");
    for (const auto& [path, before] :
         {std::make_pair(stack, stackBefore), std::make_pair(reference, referenceBefore)}) {
      SCOPED_TRACE(path);
      const struct stat after = statusOf(path);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
    }
    // Rewritten in place where the list could not be carried over.
    EXPECT_EQ(statusOf(stack).st_ino == stackBefore.st_ino, listRefused);
    EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
  }
}

// Entries another user planted in a shared sticky folder (as /tmp) under the
// name of an output: a link is not followed and a file or FIFO is neither
// written nor replaced; the run fails with the write message for that output
// before anything of it is written. The user's own entries, and the folder
// owner's, are written as anywhere else, and so is a link in a folder that is
// not sticky. Root alone can plant entries for other users.
TEST(badInput, entriesPlantedByOthersInStickyFoldersAreLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: entries of other users cannot be planted";
  constexpr uid_t folderOwner = 65533;
  constexpr uid_t planter = nobody;
  scratchFolder folder;
  writeInput(folder);
  writeText(folder / "precious.mrcs", "precious");
  const auto makeFolder = [&](const char* name, mode_t mode) {
    fs::create_directory(folder / name);
    ASSERT_EQ(chown((folder / name).c_str(), folderOwner, folderOwner), 0);
    ASSERT_EQ(chmod((folder / name).c_str(), mode), 0);
  };
  makeFolder("shared", 01777);
  makeFolder("team", 01770);
  makeFolder("open", 0777);
  const auto link = [&](const std::string& at, const std::string& target, uid_t owner) {
    fs::create_symlink(target, folder / at);
    ASSERT_EQ(lchown((folder / at).c_str(), owner, owner), 0);
  };
  const auto file = [&](const std::string& at, uid_t owner) {
    writeText(folder / at, "planted");
    ASSERT_EQ(chown((folder / at).c_str(), owner, owner), 0);
    ASSERT_EQ(chmod((folder / at).c_str(), 0666), 0);
  };
  link("shared/planted.mrcs", "../precious.mrcs", planter);
  link("team/planted.mrcs", "../precious.mrcs", planter);
  file("shared/file.mrcs", planter);
  ASSERT_EQ(mkfifo((folder / "shared/fifo.mrcs").c_str(), 0666), 0);
  ASSERT_EQ(chown((folder / "shared/fifo.mrcs").c_str(), planter, planter), 0);
  link("shared/r_ref.mrcs", "../precious.mrcs", planter);
  file("shared/t_alignment.xmd", planter);
  link("shared/mine.mrcs", "../mine.mrcs", 0);
  link("shared/owners.mrcs", "../owners.mrcs", folderOwner);
  file("shared/ownersFile.mrcs", folderOwner);
  link("open/planted.mrcs", "../opened.mrcs", planter);

  struct plantCase {
    const char* output;
    bool table;
    std::string err;
    std::vector<std::string> notMade;
  };
  const std::string stackMessage = "Error: Unable to write MRC file of ";
  // The refusal names the entry, its owner and the folder.
  const auto plantedBy = [](const std::string& what, const std::string& entry, const std::string& sticky) {
    return "! The " + what + " " + entry + " belongs to user " + std::to_string(planter) +
           " in the shared sticky folder " + sticky + ".\n";
  };
  const std::vector<plantCase> refused = {
      {"shared/planted.mrcs",
       false,
       stackMessage + "shared/planted.mrcs" + plantedBy("link", "shared/planted.mrcs", "shared"),
       {}},
      {"team/planted.mrcs",
       false,
       stackMessage + "team/planted.mrcs" + plantedBy("link", "team/planted.mrcs", "team"),
       {}},
      {"shared/file.mrcs",
       false,
       stackMessage + "shared/file.mrcs" + plantedBy("file", "shared/file.mrcs", "shared"),
       {}},
      {"shared/fifo.mrcs",
       false,
       stackMessage + "shared/fifo.mrcs" + plantedBy("file", "shared/fifo.mrcs", "shared"),
       {}},
      {"shared/r.mrcs",
       false,
       stackMessage + "shared/r_ref.mrcs" + plantedBy("link", "shared/r_ref.mrcs", "shared"),
       {"shared/r.mrcs"}},
      {"shared/t.mrcs",
       true,
       "Error: Unable to write XMD file of shared/t_alignment.xmd" +
           plantedBy("file", "shared/t_alignment.xmd", "shared"),
       {"shared/t_ref.mrcs", "shared/t.mrcs"}},
  };
  const std::map<std::string, struct stat> plantedBefore = {
      {"shared/planted.mrcs", statusOf(folder / "shared/planted.mrcs")},
      {"team/planted.mrcs", statusOf(folder / "team/planted.mrcs")},
      {"shared/file.mrcs", statusOf(folder / "shared/file.mrcs")},
      {"shared/fifo.mrcs", statusOf(folder / "shared/fifo.mrcs")},
      {"shared/r_ref.mrcs", statusOf(folder / "shared/r_ref.mrcs")},
      {"shared/t_alignment.xmd", statusOf(folder / "shared/t_alignment.xmd")},
  };
  runLimits waitsNotForEver;
  waitsNotForEver.alarmSeconds = 120;
  for (const plantCase& c : refused) {
    SCOPED_TRACE(c.output);
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun(c.output, c.table), folder.path(), "", waitsNotForEver);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    for (const std::string& path : c.notMade) EXPECT_FALSE(fs::exists(fs::symlink_status(folder / path))) << path;
  }
  EXPECT_EQ(readText(folder / "precious.mrcs"), "precious");
  EXPECT_EQ(readText(folder / "shared/file.mrcs"), "planted");
  EXPECT_EQ(readText(folder / "shared/t_alignment.xmd"), "planted");
  for (const auto& [path, before] : plantedBefore) {
    SCOPED_TRACE(path);
    const struct stat after = statusOf(folder / path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_size, before.st_size);
  }

  const std::vector<std::pair<const char*, const char*>> written = {
      {"shared/mine.mrcs", "mine.mrcs"},
      {"shared/owners.mrcs", "owners.mrcs"},
      {"shared/ownersFile.mrcs", "shared/ownersFile.mrcs"},
      {"open/planted.mrcs", "opened.mrcs"},
  };
  for (const auto& [output, lands] : written) {
    SCOPED_TRACE(output);
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun(output, false), folder.path(), "", waitsNotForEver);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readText(folder / lands), unhindered().at(stackFile));
  }
  EXPECT_EQ(statusOf(folder / "shared/ownersFile.mrcs").st_uid, folderOwner);
  EXPECT_TRUE(fs::is_symlink(folder / "open/planted.mrcs"));
}

// An output linked to the kernel's names of standard output goes down the
// pipe, as a write through the path always did: a pipe to another program,
// which no folder holds, and a named pipe.
TEST(badInput, outputsLinkedToStandardOutputGoDownThePipe) {
  for (const bool named : {false, true})
    for (const char* target : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
      SCOPED_TRACE(std::string(target) + (named ? " to a named pipe" : " to a pipe"));
      scratchFolder folder;
      writeInput(folder);
      fs::create_symlink(target, folder / "o.mrcs");
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      // The program's standard output is opened by this name in its process
      // before the exec, where the pipe's end is still open.
      std::string standardOutput = "/proc/self/fd/" + std::to_string(ends[1]);
      if (named) {
        standardOutput = folder / "pipe";
        ASSERT_EQ(mkfifo(standardOutput.c_str(), 0600), 0);
        close(ends[1]);
        ends[1] = -1;
      }
      std::string received;
      std::thread consumer([&] {
        if (named) {
          received = readText(standardOutput);
          return;
        }
        char block[65536];
        for (ssize_t n; (n = read(ends[0], block, sizeof block)) > 0;) received.append(block, static_cast<size_t>(n));
      });
      const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun("o.mrcs", false), folder.path(), standardOutput);
      if (ends[1] >= 0) close(ends[1]);
      consumer.join();
      close(ends[0]);
      EXPECT_EQ(run.status, 0) << run.err;
      const std::string& stack = unhindered().at(stackFile);
      const std::string::size_type at = received.find(stack);
      ASSERT_NE(at, std::string::npos);
      // The rest is the program's own lines.
      received.erase(at, stack.size());
      EXPECT_EQ(received.substr(0, received.find("Align time:")),
                "Input path: good.mrcs\nOutput path: o.mrcs\nInput high-pass width: 3\n");
      EXPECT_EQ(readText(folder / "o_ref.mrcs"), unhindered().at(referenceFile));
      EXPECT_TRUE(fs::is_symlink(folder / "o.mrcs"));
      EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
    }
}

// The folder at the end of a relative path, opened one folder at a time (and
// made first when `make` is set): its path from the root may be longer than
// the system takes. -1 when a step fails.
int openedFolder(const std::string& base, const std::string& relative, bool make) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::string::size_type from = 0, slash; fd >= 0 && (slash = relative.find('/', from)) != std::string::npos;
       from = slash + 1) {
    const std::string piece = relative.substr(from, slash - from);
    const int next = make && mkdirat(fd, piece.c_str(), 0700) != 0
                         ? -1
                         : openat(fd, piece.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  return fd;
}

std::string readAt(int folder, const std::string& name) {
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(missing)";
  std::string text;
  char block[65536];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) text.append(block, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Output paths of 4088 to 4091 bytes, whose reference path is 4 bytes longer
// and at most the 4095 bytes a path may have: both are written.
TEST(badInput, outputPathsNearTheSystemsLimitAreWritten) {
  for (const size_t length : {size_t(4088), size_t(4091)}) {
    SCOPED_TRACE(length);
    scratchFolder folder;
    writeInput(folder);
    const std::string name = "out.mrcs";
    std::string relative;
    while (relative.size() + name.size() < length) {
      const size_t left = length - name.size() - relative.size();
      relative += std::string(left > 250 ? 200 : left - 1, 'd') + "/";
    }
    const int made = openedFolder(folder.path(), relative, true);
    ASSERT_GE(made, 0);
    close(made);
    const std::string output = relative + name;
    ASSERT_EQ(output.size(), length);
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun(output, false), folder.path());
    EXPECT_EQ(run.status, 0) << run.err;
    const int deepest = openedFolder(folder.path(), relative, false);
    ASSERT_GE(deepest, 0);
    EXPECT_EQ(readAt(deepest, name), unhindered().at(stackFile));
    EXPECT_EQ(readAt(deepest, "out_ref.mrcs"), unhindered().at(referenceFile));
    close(deepest);
    // Removed one folder descriptor at a time, as its full path is too long.
    EXPECT_TRUE(removeFolder(folder / relative.substr(0, relative.find('/'))));
  }
}

}  // namespace
