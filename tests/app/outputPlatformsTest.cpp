// The bad-input matrix on the places users really run the programs: an
// automount on the way to an output, file systems and namespaces that
// refuse an attribute of a replaced output, FUSE daemons without rename, a
// run ended while it writes its stack, every refusal saying why, and what a
// long path costs. Every file is compared byte for byte with what an
// unhindered run writes, with its inode, mode and owner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/outputRuns.h"
#include "tests/app/runFixtures.h"
#include "tests/support/childProcess.h"
#include "tests/support/ordinaryUser.h"
#include "tests/support/preloadedShim.h"
#include "tests/support/runCapture.h"
#include "tests/support/sameBytes.h"

namespace {

using namespace runFixtures;
using namespace outputRuns;
namespace fs = std::filesystem;

// Neither root nor the ordinary user.
constexpr uid_t otherUser = 65533;

struct fileState {
  ino_t inode = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  std::string bytes;
};

fileState stateOf(const std::string& path) {
  fileState state;
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  state.inode = status.st_ino;
  state.mode = status.st_mode & 07777;
  state.owner = status.st_uid;
  state.group = status.st_gid;
  state.bytes = readText(path);
  return state;
}

// The earlier run's outputs, each "earlier <name>", 0644.
void putEarlierOutputs(const std::string& folder) {
  for (const std::string& name : outputNames) {
    writeText(folder + "/" + name, "earlier " + name);
    ASSERT_EQ(chmod((folder + "/" + name).c_str(), 0644), 0);
  }
}

// A folder a lab's group shares (2775, group 3000; the members' umask 002
// makes their files 0664): one member re-runs over another's outputs. They
// are replaced by rename, whole, with the group and bits they had, owned by
// the member who ran; and where that run fails while it writes its stack (a
// file-size limit, as a quota or a full disk makes it), the colleague's
// outputs all stay as they were, byte for byte, with their owner and inode.
TEST(badInput, aLabMemberReplacesAColleaguesOutputsWholeOrNotAtAll) {
  if (!ordinaryUser::runningAsRoot()) GTEST_SKIP() << "not root: two users of one group cannot be made";
  const uid_t colleague = ordinaryUser::nobody;
  const uid_t member = ordinaryUser::secondUser;
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the member's run fails in its stack" : "the member's run is written");
    scratchFolder folder;
    writeInput(folder);
    // Both members may enter the scratch folder and read the input.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    const std::string lab = folder / "lab";
    fs::create_directory(lab);
    ASSERT_EQ(chown(lab.c_str(), 0, ordinaryUser::sharedGroup), 0);
    ASSERT_EQ(chmod(lab.c_str(), 02775), 0);
    const capturedRun first =
        runBinary(QORV_PROGRAM_PATH, lmRun("lab/out.mrcs"), folder.path(), "", ordinaryUser::inSharedGroup(colleague));
    ASSERT_EQ(first.status, 0) << first.err;
    std::map<std::string, fileState> before;
    for (const std::string& name : outputNames) {
      ASSERT_EQ(chmod((lab + "/" + name).c_str(), 0664), 0);
      before[name] = stateOf(lab + "/" + name);
      ASSERT_EQ(before[name].owner, colleague);
      ASSERT_EQ(before[name].group, ordinaryUser::sharedGroup);
    }
    // The member's run is of other images, so that its files differ.
    writeStack(sampleImages(4), folder / "good.mrcs");
    runLimits limits = ordinaryUser::inSharedGroup(member);
    if (fails) {
      limits.fileSizeBytes = 40000;
      limits.ignoreFileSizeSignal = true;
    }
    const capturedRun second = runBinary(QORV_PROGRAM_PATH, lmRun("lab/out.mrcs"), folder.path(), "", limits);
    for (const std::string& name : outputNames) {
      SCOPED_TRACE(name);
      const fileState after = stateOf(lab + "/" + name);
      if (fails) {
        EXPECT_EQ(after.inode, before[name].inode);
        EXPECT_EQ(after.owner, colleague);
        EXPECT_TRUE(sameBytes(after.bytes, before[name].bytes));
      } else {
        EXPECT_NE(after.inode, before[name].inode);
        EXPECT_EQ(after.owner, member);
        EXPECT_FALSE(sameBytes(after.bytes, before[name].bytes));
      }
      EXPECT_EQ(after.group, ordinaryUser::sharedGroup);
      EXPECT_EQ(after.mode, 0664u);
    }
    EXPECT_EQ(second.status, fails ? 1 : 0) << second.err;
    EXPECT_EQ(second.err, fails ? "Error: Unable to write MRC file of lab/out.mrcs! File too large.\n" : "");
    EXPECT_EQ(hiddenFiles(lab), std::vector<std::string>());
  }
}

// Where the file system or the namespace refuses an attribute that the new
// file would need to be what the earlier one was, the finished file is
// copied into the earlier one, which keeps its inode, bits and owner; never
// a narrower or a wider file with exit 0:
//   - chmod refused (bindfs --chmod-deny, some FUSE and network mounts), as
//     root and as an ordinary user: a new file would have stayed private;
//   - an owner the namespace cannot map (a rootless container), as root
//     replacing another user's files: a new file would have been root's.
TEST(badInput, anAttributeTheFileSystemRefusesSendsTheFinishedFileInPlace) {
  struct refusalCase {
    const char* name;
    std::vector<std::string> settings;
    bool ordinary;
    uid_t owner;  // of the earlier outputs; 0 for the runner's own
  };
  const std::vector<refusalCase> cases = {
      {"chmod refused, as root", {failingWith("QORV_SHIM_FCHMOD", EPERM)}, false, 0},
      {"chmod refused, as an ordinary user", {failingWith("QORV_SHIM_FCHMOD", EPERM)}, true, 0},
      {"an owner the namespace cannot map", {failingWith("QORV_SHIM_FCHOWN", EINVAL)}, false, otherUser},
  };
  for (const refusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.owner != 0 && !ordinaryUser::runningAsRoot()) continue;
    scratchFolder folder;
    writeInput(folder);
    putEarlierOutputs(folder.path());
    if (c.ordinary) ordinaryUser::handOver(folder.path());
    for (const std::string& name : outputNames) {
      if (c.owner != 0) {
        ASSERT_EQ(chown((folder / name).c_str(), c.owner, c.owner), 0);
      }
    }
    std::map<std::string, fileState> before;
    for (const std::string& name : outputNames) before[name] = stateOf(folder / name);
    const runLimits limits = preloaded(c.settings, c.ordinary ? ordinaryUser::limits() : runLimits());

    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun("out.mrcs"), folder.path(), "", limits);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const std::string& name : outputNames) {
      SCOPED_TRACE(name);
      const fileState after = stateOf(folder / name);
      EXPECT_TRUE(sameBytes(after.bytes, unhindered().at(name)));
      EXPECT_EQ(after.inode, before[name].inode);
      EXPECT_EQ(after.mode, 0644u);
      EXPECT_EQ(after.owner, before[name].owner);
      EXPECT_EQ(after.group, before[name].group);
    }
    EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
  }
}

// A FUSE file system without rename, whose daemon also hides a file removed
// while it is open by renaming it (so that removal fails too): new outputs
// and replaced ones are all written, the same bytes as on a plain disk, the
// replaced ones keeping their inode and bits, and no hidden file is left.
TEST(badInput, aFuseFileSystemWithoutRenameGetsEveryOutput) {
  const std::vector<std::string> fuse = {failingWith("QORV_SHIM_RENAME", ENOSYS),
                                         failingWith("QORV_SHIM_UNLINK_OPEN", ENOSYS)};
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing earlier outputs" : "new outputs");
    scratchFolder folder;
    writeInput(folder);
    std::map<std::string, fileState> before;
    if (replacing) {
      putEarlierOutputs(folder.path());
      for (const std::string& name : outputNames) before[name] = stateOf(folder / name);
    }
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun("out.mrcs"), folder.path(), "", preloaded(fuse));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const std::string& name : outputNames) {
      SCOPED_TRACE(name);
      const fileState after = stateOf(folder / name);
      EXPECT_TRUE(sameBytes(after.bytes, unhindered().at(name)));
      if (replacing) {
        EXPECT_EQ(after.inode, before[name].inode);
        EXPECT_EQ(after.mode, 0644u);
      }
    }
    EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
  }
}

// Ctrl-C or a scheduler's SIGTERM (and the CPU-time limit's SIGXCPU) while
// the stack is written: the table and the reference are already whole
// beside their names, but none of the outputs replaces its earlier file
// until all are whole, so the earlier run's set stays as it was, byte for
// byte, and no hidden file is left.
TEST(badInput, aRunEndedWhileItWritesItsStackKeepsTheEarlierSet) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGXCPU}) {
    SCOPED_TRACE(strsignal(signalNumber));
    scratchFolder folder;
    writeInput(folder);
    putEarlierOutputs(folder.path());
    const capturedRun run =
        runBinary(QORV_PROGRAM_PATH, lmRun("out.mrcs"), folder.path(), "",
                  preloaded({"QORV_SHIM_SIGNAL_IN_HIDDEN_WRITE=" + std::to_string(signalNumber) + ":out.mrcs"}));
    EXPECT_EQ(run.status, 128 + signalNumber) << run.err;
    for (const std::string& name : outputNames) EXPECT_EQ(readText(folder / name), "earlier " + name) << name;
    EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
  }
}

// Every refusal says why, in a second sentence after the write message, as
// cp and tee give the system's reason: before the work where the plan sees
// it, at the write where only the write meets it. Nothing is written.
TEST(badInput, aRefusalSaysWhy) {
  struct causeCase {
    const char* name;
    std::string output;
    std::string refused;  // the output the message names
    std::string cause;
    runLimits limits;
    bool ordinary;
  };
  const std::string longName(250, 'n');
  runLimits fileSizeLimit;
  fileSizeLimit.fileSizeBytes = 30000;
  fileSizeLimit.ignoreFileSizeSignal = true;
  const std::vector<causeCase> cases = {
      {"a folder that is not there",
       "run1/al.mrcs",
       "run1/al_alignment.xmd",
       "The folder run1 does not exist.",
       {},
       false},
      {"a file on the way",
       "input.mrcs/al.mrcs",
       "input.mrcs/al_alignment.xmd",
       "input.mrcs is not a folder.",
       {},
       false},
      {"a folder the user may not write",
       "locked/al.mrcs",
       "locked/al_alignment.xmd",
       "No file can be made in the folder locked: Permission denied.",
       {},
       true},
      {"a folder the user may not enter",
       "closed/in/al.mrcs",
       "closed/in/al_alignment.xmd",
       "closed/in: Permission denied.",
       {},
       true},
      {"a name past 255 bytes",
       longName + ".mrcs",
       longName + "_alignment.xmd",
       longName + "_alignment.xmd: File name too long.",
       {},
       false},
      {"a socket at the name", "sock.mrcs", "sock.mrcs", "sock.mrcs is a socket.", {}, false},
      {"a full disk", "full.mrcs", "full_alignment.xmd", "No space left on device.", {}, false},
      {"a file-size limit", "al.mrcs", "al.mrcs", "File too large.", fileSizeLimit, false},
  };
  for (const causeCase& c : cases) {
    SCOPED_TRACE(c.name);
    scratchFolder folder;
    writeInput(folder);
    fs::copy_file(folder / "good.mrcs", folder / "input.mrcs");
    fs::create_directory(folder / "locked");
    fs::create_directories(folder / "closed/in");
    fs::create_symlink("/dev/full", folder / "full_alignment.xmd");
    {
      const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string socketPath = folder / "sock.mrcs";
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
      ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << socketPath;
      close(listener);
    }
    if (c.ordinary) ordinaryUser::handOver(folder.path());
    ASSERT_EQ(chmod((folder / "locked").c_str(), 0555), 0);
    ASSERT_EQ(chmod((folder / "closed").c_str(), 0600), 0);
    const std::vector<std::string> before = folder.files();

    const runLimits limits = c.ordinary ? ordinaryUser::limits(c.limits) : c.limits;
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun(c.output, true), folder.path(), "", limits);
    chmod((folder / "closed").c_str(), 0755);
    EXPECT_EQ(run.status, 1);
    const bool table = c.refused.size() > 4 && c.refused.compare(c.refused.size() - 4, 4, ".xmd") == 0;
    EXPECT_EQ(run.err, std::string("Error: Unable to write ") + (table ? "XMD" : "MRC") + " file of " + c.refused +
                           "! " + c.cause + "\n");
    EXPECT_EQ(folder.files(), before);
  }
}

// The folders of an output's path are walked once for the checks before the
// work and once more for the write, each component opened once: on a path
// of 16 folders (on a network file system each opening is a round trip to
// the server) a folder on the way is opened twice per output.
TEST(badInput, eachOutputsPathIsWalkedTwice) {
  scratchFolder folder;
  writeInput(folder);
  std::string deep;
  for (int k = 1; k <= 16; ++k) deep += "d" + std::to_string(k) + "/";
  fs::create_directories(folder / deep);
  const std::string counted = folder / "counted";
  const runLimits limits = preloaded({"QORV_SHIM_COUNT=openat:d9", "QORV_SHIM_COUNT_FILE=" + counted});
  const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun(deep + "out.mrcs"), folder.path(), "", limits);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readText(counted), std::to_string(2 * outputNames.size()) + "\n");
  for (const std::string& name : outputNames)
    EXPECT_TRUE(sameBytes(readText(folder / (deep + name)), unhindered().at(name))) << name;
}

// Whether a file system of `type` is mounted at the path, as this process's
// mount namespace sees it.
bool mountedAt(const std::string& path, const std::string& type) {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    const std::string::size_type dash = line.find(" - ");
    if (point == path && dash != std::string::npos && line.compare(dash + 3, type.size() + 1, type + " ") == 0)
      return true;
  }
  return false;
}

// An output folder under an automount point that is not mounted yet (an
// autofs or x-systemd.automount project folder) is mounted by the walk, as
// the kernel's own walk of a folder mounts it, instead of being taken as its
// empty stub. Shown with the automount that debugfs keeps for tracefs, in a
// mount namespace of the test's own.
TEST(badInput, anAutomountOnTheWayToAnOutputIsMounted) {
  if (!ordinaryUser::runningAsRoot()) GTEST_SKIP() << "not root: no mount namespace of the test's own";
  scratchFolder folder;
  writeInput(folder);
  fs::create_directory(folder / "d");
  const std::string point = fs::canonical(folder / "d");
  // 0: mounted by the run; 1: not mounted; 77: debugfs cannot be mounted here.
  const int status = inChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", point.c_str(), "debugfs", 0, nullptr) != 0)
      _exit(77);
    if (mountedAt(point + "/tracing", "tracefs")) _exit(77);
    (void)runBinary(QORV_PROGRAM_PATH, lmRun("d/tracing/al.mrcs"), folder.path());
    return mountedAt(point + "/tracing", "tracefs");
  });
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "debugfs cannot be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the automount was not mounted";
}

}  // namespace
