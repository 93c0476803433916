// The bad-input matrix on how each output is planned, run as the user runs
// the program: folders that take new files but let none be renamed or
// removed, folders frozen while the run writes, earlier files whose owner or
// group a new file could not get, bits and file capabilities that a write of
// the earlier file would have taken, and outputs that cannot be written at
// all, which are refused before any work. Every file is compared byte for
// byte with what an unhindered run writes, with its inode, mode, owner,
// group and attributes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/outputRuns.h"
#include "tests/app/runFixtures.h"
#include "tests/support/accessLists.h"
#include "tests/support/ordinaryUser.h"
#include "tests/support/preloadedShim.h"
#include "tests/support/runCapture.h"
#include "tests/support/sameBytes.h"

namespace {

using namespace runFixtures;
using namespace outputRuns;
using namespace accessLists;
namespace fs = std::filesystem;

constexpr uint32_t nobody = ordinaryUser::nobody;
// Owners and groups that the ordinary user is not and is not in.
constexpr uid_t otherUser = 65533;
constexpr gid_t webGroup = 33;

// The limits of a run as the ordinary user when `ordinary` is set: as root
// the program drops to nobody; otherwise it runs as this process's user.
runLimits runningAs(bool ordinary, runLimits limits = runLimits()) {
  return ordinary ? ordinaryUser::limits(limits) : limits;
}

uid_t userOf(bool ordinary) { return ordinary ? ordinaryUser::user() : geteuid(); }

const char* const capabilitiesName = "security.capability";

// What the rows compare of a file besides its bytes.
struct fileFacts {
  std::string bytes;
  ino_t inode = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  std::string accessList;
  std::string capabilities;
};

fileFacts factsOf(const std::string& path) {
  fileFacts facts;
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  facts.bytes = readText(path);
  facts.inode = status.st_ino;
  facts.mode = status.st_mode & 07777;
  facts.owner = status.st_uid;
  facts.group = status.st_gid;
  facts.accessList = attribute(path, accessListName);
  facts.capabilities = attribute(path, capabilitiesName);
  return facts;
}

// The earlier outputs, each "earlier <name>", with the mode given.
void putEarlierOutputs(const std::string& folder, mode_t mode) {
  for (const std::string& name : outputNames) {
    writeText(folder + "/" + name, "earlier " + name);
    ASSERT_EQ(chmod((folder + "/" + name).c_str(), mode), 0);
  }
}

std::map<std::string, fileFacts> outputFacts(const std::string& folder) {
  std::map<std::string, fileFacts> facts;
  for (const std::string& name : outputNames) facts[name] = factsOf(folder + "/" + name);
  return facts;
}

// An output rewritten in place: the earlier file, with everything it had,
// now holding the unhindered bytes.
void expectRewrittenInPlace(const std::map<std::string, fileFacts>& before, const std::string& folder) {
  for (const std::string& name : outputNames) {
    SCOPED_TRACE(name);
    const fileFacts after = factsOf(folder + "/" + name);
    const fileFacts& earlier = before.at(name);
    EXPECT_TRUE(sameBytes(after.bytes, unhindered().at(name)));
    EXPECT_EQ(after.inode, earlier.inode);
    EXPECT_EQ(after.mode, earlier.mode);
    EXPECT_EQ(after.owner, earlier.owner);
    EXPECT_EQ(after.group, earlier.group);
    EXPECT_EQ(after.accessList, earlier.accessList);
  }
}

mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The write message of an output, with its cause as the second sentence.
std::string writeMessage(const std::string& path, const std::string& cause = "") {
  const bool table = path.size() > 4 && path.compare(path.size() - 4, 4, ".xmd") == 0;
  return std::string("Error: Unable to write ") + (table ? "XMD" : "MRC") + " file of " + path + "!" +
         (cause.empty() ? "" : " " + cause) + "\n";
}

// The attribute flags of a file or folder (FS_APPEND_FL, FS_IMMUTABLE_FL),
// set or cleared; root alone may change these two.
bool changeFlags(const std::string& path, int flags, bool set) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int current = 0;
  bool changed = ioctl(fd, FS_IOC_GETFLAGS, &current) == 0;
  if (changed) {
    current = set ? (current | flags) : (current & ~flags);
    changed = ioctl(fd, FS_IOC_SETFLAGS, &current) == 0;
  }
  close(fd);
  return changed;
}

// A folder that a row freezes or makes append-only, given back its flags and
// its write bit when the row ends, so that the scratch folder can go.
class thawedAtTheEnd {
public:
  explicit thawedAtTheEnd(std::string folderPath) : path(std::move(folderPath)) {}
  ~thawedAtTheEnd() {
    if (ordinaryUser::runningAsRoot()) (void)changeFlags(path, FS_APPEND_FL | FS_IMMUTABLE_FL, false);
    (void)chmod(path.c_str(), 0755);
  }
  thawedAtTheEnd(const thawedAtTheEnd&) = delete;
  thawedAtTheEnd& operator=(const thawedAtTheEnd&) = delete;

private:
  std::string path;
};

// A folder that takes new files but lets none be renamed or removed
// (chattr +a, as for logs): new outputs are made at their names, replaced
// ones rewritten in place, and no temporary is left that could never go.
TEST(badInput, anAppendOnlyFolderGetsNewOutputsAndReplacedOnesInPlace) {
  if (!ordinaryUser::runningAsRoot()) GTEST_SKIP() << "not root: the append-only flag cannot be set";
  for (const bool ordinary : {false, true})
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(std::string(ordinary ? "an ordinary user" : "root") +
                   (replacing ? ", replacing earlier outputs" : ", new outputs"));
      scratchFolder folder;
      writeInput(folder);
      const std::string kept = folder / "kept";
      fs::create_directory(kept);
      if (replacing) putEarlierOutputs(kept, 0640);
      if (ordinary) ordinaryUser::handOver(folder.path());
      const std::map<std::string, fileFacts> before =
          replacing ? outputFacts(kept) : std::map<std::string, fileFacts>();
      const thawedAtTheEnd thawed(kept);
      ASSERT_TRUE(changeFlags(kept, FS_APPEND_FL, true)) << std::strerror(errno);

      const capturedRun run =
          runBinary(QORV_PROGRAM_PATH, lmRun("kept/out.mrcs"), folder.path(), "", runningAs(ordinary));
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      if (replacing) {
        expectRewrittenInPlace(before, kept);
      } else {
        for (const std::string& name : outputNames) {
          SCOPED_TRACE(name);
          const fileFacts made = factsOf(kept + "/" + name);
          EXPECT_TRUE(sameBytes(made.bytes, unhindered().at(name)));
          EXPECT_EQ(made.mode, 0666 & ~currentUmask());
          EXPECT_EQ(made.owner, userOf(ordinary));
          EXPECT_EQ(made.accessList, "(none)");
        }
      }
      EXPECT_EQ(hiddenFiles(kept), std::vector<std::string>());
    }
}

// A folder frozen between the outputs' writes and the rename of one of them
// (made immutable by root, or read-only by its owner): that output fails
// with its write message, which names the hidden file left, its earlier file
// stays byte for byte, the outputs before it are this run's and the ones
// after it are not touched. The finished hidden files of that output and of
// the ones after it are what is left: every output is whole beside its name
// before the first is renamed, and the frozen folder lets them be neither
// renamed nor removed.
TEST(badInput, aFolderFrozenBeforeTheRenameFailsThatOutputAndKeepsTheEarlierFile) {
  struct freezeCase {
    const char* name;
    bool ordinary;
    std::string setting;  // what the shim does to the folder "kept"
    std::string refusal;  // why the hidden file cannot go
  };
  const std::vector<freezeCase> freezes = {
      {"made immutable by root", false, "QORV_SHIM_CHATTR=@:+i", "Operation not permitted"},
      {"made read-only by its owner", true, "QORV_SHIM_CHMOD=@:555", "Permission denied"},
  };
  for (const freezeCase& freeze : freezes)
    for (size_t frozen = 0; frozen < outputNames.size(); ++frozen) {
      const std::string& name = outputNames[frozen];
      SCOPED_TRACE(std::string(freeze.name) + " before the rename of " + name);
      // Only root may make a folder immutable.
      if (!freeze.ordinary && !ordinaryUser::runningAsRoot()) continue;
      scratchFolder folder;
      writeInput(folder);
      const std::string kept = folder / "kept";
      fs::create_directory(kept);
      putEarlierOutputs(kept, 0640);
      if (freeze.ordinary) ordinaryUser::handOver(folder.path());
      const thawedAtTheEnd thawed(kept);
      std::string setting = freeze.setting;
      setting.replace(setting.find('@'), 1, kept);
      const runLimits limits = runningAs(freeze.ordinary, preloaded({"QORV_SHIM_AT=renameat:" + name, setting}));

      const std::map<std::string, fileFacts> before = outputFacts(kept);
      const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun("kept/out.mrcs"), folder.path(), "", limits);
      // The hidden file of each output from the frozen one on.
      std::map<std::string, std::string> left;
      for (const std::string& hidden : hiddenFiles(kept))
        for (const std::string& output : outputNames)
          if (hidden.rfind("." + output + ".", 0) == 0 && hidden.size() == output.size() + 8) left[output] = hidden;
      ASSERT_EQ(left.size(), outputNames.size() - frozen);
      ASSERT_EQ(hiddenFiles(kept).size(), left.size());
      EXPECT_EQ(run.status, 1);
      const std::string message = writeMessage("kept/" + name);
      EXPECT_EQ(run.err, message.substr(0, message.size() - 1) + " The hidden file kept/" + left[name] +
                             " could not be removed: " + freeze.refusal + ".\n");
      for (size_t k = 0; k < outputNames.size(); ++k) {
        SCOPED_TRACE(outputNames[k]);
        const fileFacts after = factsOf(kept + "/" + outputNames[k]);
        const fileFacts& earlier = before.at(outputNames[k]);
        EXPECT_TRUE(sameBytes(after.bytes, k < frozen ? unhindered().at(outputNames[k]) : earlier.bytes));
        // Replaced by rename before the folder froze, or not touched.
        if (k >= frozen) {
          EXPECT_EQ(after.inode, earlier.inode);
        }
        EXPECT_EQ(after.mode, earlier.mode);
        EXPECT_EQ(after.owner, earlier.owner);
        EXPECT_EQ(after.group, earlier.group);
      }
      for (size_t k = frozen; k < outputNames.size(); ++k) {
        SCOPED_TRACE(outputNames[k]);
        ASSERT_EQ(left.count(outputNames[k]), 1u);
        EXPECT_TRUE(sameBytes(readText(kept + "/" + left[outputNames[k]]), unhindered().at(outputNames[k])));
      }
    }
}

// An ordinary user replacing outputs of a group the user is not in: a new
// file of its own would fall to the user's own group with the same bits,
// moving read access from one group to another, so each is rewritten in
// place and keeps its owner, group, mode and list, the same with an access
// list. A group-writable file of another owner, of the user's own group, is
// replaced by rename: its group, mode and list are the new file's too, and
// its owner becomes the user, as with editors that write by rename.
TEST(badInput, anOrdinaryUsersReplacedOutputKeepsItsOwnerGroupModeAndAccessList) {
  if (!ordinaryUser::runningAsRoot()) GTEST_SKIP() << "not root: files of other owners and groups cannot be made";
  // u::rw-, u:65533:r--, g::r--, m::r--, o::---: a 0640 file one more user
  // may read.
  const std::string list = accessList({{userObject, 6, noId},
                                       {namedUser, 4, otherUser},
                                       {groupObject, 4, noId},
                                       {maskEntry, 4, noId},
                                       {otherEntry, 0, noId}});
  struct ownerCase {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool withList;
    bool inPlace;
  };
  const std::vector<ownerCase> cases = {
      {"the user's file of a group the user is not in", nobody, webGroup, 0640, false, true},
      {"the same with an access list", nobody, webGroup, 0640, true, true},
      {"a group-writable file of another owner", otherUser, nobody, 0660, false, false},
  };
  for (const ownerCase& c : cases) {
    SCOPED_TRACE(c.name);
    scratchFolder folder;
    writeInput(folder);
    ordinaryUser::handOver(folder.path());
    putEarlierOutputs(folder.path(), c.mode);
    for (const std::string& name : outputNames) {
      const std::string path = folder / name;
      ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
      if (c.withList) {
        ASSERT_EQ(setxattr(path.c_str(), accessListName, list.data(), list.size(), 0), 0) << std::strerror(errno);
      }
    }
    const std::map<std::string, fileFacts> before = outputFacts(folder.path());
    ASSERT_EQ(before.at("out.mrcs").mode, c.mode);

    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun("out.mrcs"), folder.path(), "", runningAs(true));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (c.inPlace) {
      expectRewrittenInPlace(before, folder.path());
    } else {
      for (const std::string& name : outputNames) {
        SCOPED_TRACE(name);
        const fileFacts after = factsOf(folder / name);
        EXPECT_TRUE(sameBytes(after.bytes, unhindered().at(name)));
        EXPECT_NE(after.inode, before.at(name).inode);
        EXPECT_EQ(after.mode, c.mode);
        EXPECT_EQ(after.owner, nobody);
        EXPECT_EQ(after.group, c.group);
        EXPECT_EQ(after.accessList, "(none)");
      }
    }
    EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
  }
}

// File capabilities as the kernel keeps them (vfs_cap_data, revision 2):
// cap_net_raw, permitted and effective.
std::string netRawCapability() {
  vfs_cap_data data{};
  data.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
  data.data[0].permitted = 1u << CAP_NET_RAW;
  return std::string(reinterpret_cast<const char*>(&data), XATTR_CAPS_SZ_2);
}

// A replaced output gets what a write of the earlier file would have left
// it: without CAP_FSETID the kernel clears set-user-ID, and set-group-ID
// where the group may execute the file; every write takes file
// capabilities off. Root keeps its bits.
TEST(badInput, aReplacedOutputLosesWhatAWriteOfItWouldTake) {
  struct privilegeCase {
    const char* name;
    bool ordinary;
    mode_t mode;
    mode_t after;
    bool capabilities;
  };
  const std::vector<privilegeCase> cases = {
      {"the user's set-user-ID and set-group-ID file", true, 06755, 0755, false},
      // Without group execute the bit marks no privilege, and the user is in
      // the file's group: a write keeps it.
      {"the user's set-group-ID file that its group may not execute", true, 02740, 02740, false},
      {"root's set-user-ID file with capabilities", false, 04755, 04755, true},
  };
  const std::string capabilities = netRawCapability();
  for (const privilegeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only root may set file capabilities.
    if (c.capabilities && !ordinaryUser::runningAsRoot()) continue;
    scratchFolder folder;
    writeInput(folder);
    if (c.ordinary) ordinaryUser::handOver(folder.path());
    putEarlierOutputs(folder.path(), 0644);
    for (const std::string& name : outputNames) {
      const std::string path = folder / name;
      // Given away first: a change of owner clears these bits.
      if (c.ordinary && ordinaryUser::runningAsRoot()) {
        ASSERT_EQ(chown(path.c_str(), ordinaryUser::user(), ordinaryUser::group()), 0);
      }
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
      if (c.capabilities) {
        ASSERT_EQ(setxattr(path.c_str(), capabilitiesName, capabilities.data(), capabilities.size(), 0), 0)
            << std::strerror(errno);
      }
    }
    const std::map<std::string, fileFacts> before = outputFacts(folder.path());
    ASSERT_EQ(before.at("out.mrcs").mode, c.mode);
    ASSERT_EQ(before.at("out.mrcs").capabilities != "(none)", c.capabilities);

    const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun("out.mrcs"), folder.path(), "", runningAs(c.ordinary));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const std::string& name : outputNames) {
      SCOPED_TRACE(name);
      const fileFacts after = factsOf(folder / name);
      EXPECT_TRUE(sameBytes(after.bytes, unhindered().at(name)));
      EXPECT_EQ(after.mode, c.after);
      EXPECT_EQ(after.owner, before.at(name).owner);
      EXPECT_EQ(after.group, before.at(name).group);
      EXPECT_EQ(after.capabilities, "(none)");
    }
    EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
  }
}

// Every file and folder under the folder, with the bytes of each file.
std::map<std::string, std::string> contentsUnder(const std::string& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder);
    found[relative] = entry.is_directory() ? "(folder)" : readText(entry.path());
  }
  return found;
}

void expectSameContents(const std::map<std::string, std::string>& now,
                        const std::map<std::string, std::string>& before) {
  std::vector<std::string> names;
  std::vector<std::string> earlierNames;
  for (const auto& [name, bytes] : now) names.push_back(name);
  for (const auto& [name, bytes] : before) earlierNames.push_back(name);
  EXPECT_EQ(names, earlierNames);
  for (const auto& [name, bytes] : now) {
    if (before.count(name) != 0) {
      EXPECT_TRUE(sameBytes(bytes, before.at(name))) << name;
    }
  }
}

// The names in /dev that a write of /dev/null_ref.mrcs or of the table
// beside it would make, its temporaries among them.
std::vector<std::string> madeBesideTheNullDevice() {
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator("/dev")) {
    const std::string name = entry.path().filename();
    if (name.rfind("null_", 0) == 0 || name.rfind(".null_", 0) == 0) made.push_back(name);
  }
  return made;
}

// Outputs that cannot be written are refused before the work: before any
// width is estimated, any reference made or any image aligned, with the
// first such output's write message, and nothing is written. The input is
// the whole sample, which a run that found them only at its writes would
// first align: a folder that is not there, an output that is a folder (the
// table and the reference would go into it), a table name longer than a
// file name may be, and /dev/null for a user who may not make the
// reference beside it in /dev. As root only the ordinary user's run goes
// near /dev.
TEST(badInput, outputsThatCannotBeWrittenAreRefusedBeforeTheWork) {
  struct refusedCase {
    const char* name;
    std::string output;
    bool table;
    std::string refused;  // the output named by the message
    std::string cause;
    bool ordinary;
  };
  // 243 bytes: the stack's name has 248 and the reference's 252, but the
  // table's 257, past the 255 a file name may have.
  const std::string longName(243, 'a');
  const std::vector<refusedCase> cases = {
      {"a folder that is not there", "nodir/al.mrcs", true, "nodir/al_alignment.xmd",
       "The folder nodir does not exist.", false},
      {"an output that is a folder", "sub/", true, "sub/", "sub is a folder.", false},
      {"a table name too long", longName + ".mrcs", true, longName + "_alignment.xmd",
       longName + "_alignment.xmd: File name too long.", false},
      {"the null device", "/dev/null", false, "/dev/null_ref.mrcs",
       "No file can be made in the folder /dev: Permission denied.", true},
  };
  for (const refusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A user who may make files in /dev has no such refusal to meet.
    if (c.ordinary && !ordinaryUser::runningAsRoot() && access("/dev", W_OK) == 0) continue;
    scratchFolder folder;
    fs::copy_file(samplePath(), folder / "good.mrcs");
    fs::create_directory(folder / "sub");
    if (c.ordinary) ordinaryUser::handOver(folder.path());
    const std::map<std::string, std::string> before = contentsUnder(folder.path());
    ASSERT_EQ(madeBesideTheNullDevice(), std::vector<std::string>());

    const std::vector<std::string> args = {"-i", "good.mrcs", "-o", c.output,
                                           "-m", "LM",        "-x", c.table ? "True" : "False"};
    const capturedRun run = runBinary(QORV_PROGRAM_PATH, args, folder.path(), "", runningAs(c.ordinary));
    EXPECT_EQ(run.status, 1);
    // No "Estimated high-pass width" line: nothing of the work was done.
    EXPECT_EQ(run.out, "Input path: good.mrcs\nOutput path: " + c.output + "\n");
    EXPECT_EQ(run.err, writeMessage(c.refused, c.cause));
    expectSameContents(contentsUnder(folder.path()), before);
    EXPECT_EQ(madeBesideTheNullDevice(), std::vector<std::string>());
  }
}

}  // namespace
