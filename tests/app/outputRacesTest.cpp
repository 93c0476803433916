// The bad-input matrix on outputs that others change while the program
// writes them: entries another user plants at an output's name in a shared
// sticky folder at the moments a writer could be led past its own rules,
// another run's whole file arriving at the name while this run fails half-way,
// entries planted before a write made in place, folder links planted in
// sticky folders, and a lease on the earlier file. The moments are chosen
// calls of the preloaded shim, so every race is met on every run. The cases
// run as root and as an ordinary user, where both can meet them; every file
// is compared byte for byte, with its inode, mode and owner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/app/outputRuns.h"
#include "tests/app/runFixtures.h"
#include "tests/support/accessLists.h"
#include "tests/support/ordinaryUser.h"
#include "tests/support/preloadedShim.h"
#include "tests/support/runCapture.h"

namespace {

using namespace runFixtures;
using namespace outputRuns;
using namespace accessLists;
namespace fs = std::filesystem;

// Neither root nor the ordinary user: the owner of the shared folders, and
// the user who plants entries in them.
constexpr uid_t folderOwner = 65532;
constexpr uid_t planter = 65533;
// A group the ordinary user is not in.
constexpr gid_t otherGroup = 33;

// What the program prints before its work.
std::string printedBefore(const std::string& out) {
  return "Input path: good.mrcs\nOutput path: " + out + "\nInput high-pass width: 3\n";
}

// A run that estimates its width, and prints it, once its outputs are
// planned.
std::vector<std::string> lmEstimatingRun(const std::string& out) {
  return {"-i", "good.mrcs", "-o", out, "-m", "LM", "-x", "True"};
}

const std::string& unhinderedTable() { return unhindered().at("out_alignment.xmd"); }
const std::string& unhinderedReference() { return unhindered().at("out_ref.mrcs"); }
const std::string& unhinderedStack() { return unhindered().at("out.mrcs"); }

// Who runs the program: root, or the ordinary user a test run as root drops
// to, for whom the kernel's rules on folders and files hold.
struct runner {
  const char* name;
  bool ordinary;

  uid_t user() const { return ordinary ? ordinaryUser::user() : geteuid(); }
  gid_t group() const { return ordinary ? ordinaryUser::group() : getegid(); }
  runLimits limits() const {
    runLimits limits;
    // Long enough for any run under the sanitizers; a run that would wait
    // for ever on a FIFO ends by it instead.
    limits.alarmSeconds = 60;
    return ordinary ? ordinaryUser::limits(limits) : limits;
  }
  // The scratch folder with its input, the runner's own.
  void takeOver(const scratchFolder& folder) const {
    if (ordinary) ordinaryUser::handOver(folder.path());
  }
};
const runner runners[] = {{"as root", false}, {"as an ordinary user", true}};

// The shim's settings that rename `from` onto `to` right before the chosen
// call, or before `alsoAt` when that comes first.
std::vector<std::string> plantedAt(const std::string& at, const std::string& alsoAt, const std::string& from,
                                   const std::string& to) {
  std::vector<std::string> settings = {"QORV_SHIM_AT=" + at, "QORV_SHIM_RENAME_FROM=" + from,
                                       "QORV_SHIM_RENAME_TO=" + to};
  if (!alsoAt.empty()) settings.push_back("QORV_SHIM_ALSO_AT=" + alsoAt);
  return settings;
}

void makeFolder(const std::string& path, uid_t owner, gid_t group, mode_t mode) {
  ASSERT_TRUE(fs::create_directory(path)) << path;
  ASSERT_EQ(chown(path.c_str(), owner, group), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void makeLink(const std::string& path, const std::string& text, uid_t owner) {
  fs::create_symlink(text, path);
  ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
}

void makeFile(const std::string& path, const std::string& text, uid_t owner, mode_t mode) {
  writeText(path, text);
  ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

bool present(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

// An entry as a test compares it: its inode, type and bits, owner and
// group, and its bytes (a link's text; nothing for a FIFO).
struct entryState {
  bool exists = false;
  ino_t inode = 0;
  mode_t mode = 0;
  uid_t user = 0;
  gid_t group = 0;
  std::string bytes;
};

entryState stateOf(const std::string& path) {
  entryState state;
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return state;
  state.exists = true;
  state.inode = status.st_ino;
  state.mode = status.st_mode;
  state.user = status.st_uid;
  state.group = status.st_gid;
  if (S_ISLNK(status.st_mode)) state.bytes = fs::read_symlink(path).string();
  if (S_ISREG(status.st_mode)) state.bytes = readText(path);
  return state;
}

void expectUnchanged(const std::string& path, const entryState& before) {
  SCOPED_TRACE(path);
  const entryState now = stateOf(path);
  ASSERT_TRUE(now.exists);
  EXPECT_EQ(now.inode, before.inode);
  EXPECT_EQ(now.mode, before.mode);
  EXPECT_EQ(now.user, before.user);
  EXPECT_EQ(now.group, before.group);
  EXPECT_EQ(now.bytes.size(), before.bytes.size());
  EXPECT_TRUE(now.bytes == before.bytes);
}

// A file this run wrote whole, as a plain run writes it, owned by the runner.
void expectWritten(const std::string& path, const std::string& bytes, const runner& who) {
  SCOPED_TRACE(path);
  const entryState now = stateOf(path);
  ASSERT_TRUE(now.exists);
  EXPECT_TRUE(S_ISREG(now.mode));
  EXPECT_EQ(now.user, who.user());
  EXPECT_EQ(now.bytes.size(), bytes.size());
  EXPECT_TRUE(now.bytes == bytes);
}

// What another user plants at an output's name: made beforehand in a stash
// folder, and linked there a second time, so that the entry can be found
// and compared wherever it ends up.
enum class plantKind { link, file, fifo };

struct plantCase {
  const char* name;
  plantKind kind;
};
const plantCase plants[] = {
    {"a link to the runner's private file", plantKind::link},
    {"a file", plantKind::file},
    {"a FIFO", plantKind::fifo},
};

// The runner's input, its private file a planted link would lead to, and
// the stash folder the plants are made in.
void prepareRunner(const scratchFolder& folder, const runner& who) {
  writeInput(folder);
  who.takeOver(folder);
  makeFolder(folder / "home", who.user(), who.group(), 0755);
  makeFile(folder / "home/private.txt", "private", who.user(), 0600);
  makeFolder(folder / "stash", who.user(), who.group(), 0755);
}

void makePlant(const scratchFolder& folder, plantKind kind) {
  const std::string at = folder / "stash/plant";
  switch (kind) {
    case plantKind::link:
      // Relative to the shared folder the link is planted in.
      makeLink(at, "../home/private.txt", planter);
      break;
    case plantKind::file:
      makeFile(at, "planted", planter, 0666);
      break;
    case plantKind::fifo:
      ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
      ASSERT_EQ(chown(at.c_str(), planter, planter), 0);
      // Past the umask: a FIFO anyone may write, as a planter leaves it.
      ASSERT_EQ(chmod(at.c_str(), 0666), 0);
      break;
  }
  ASSERT_EQ(link(at.c_str(), (folder / "stash/kept").c_str()), 0);
}

// Shared sticky folders: one that everyone may write, and one that its group
// (the ordinary user's) may write.
struct sharedFolderCase {
  const char* name;
  mode_t mode;
};
const sharedFolderCase sharedFolders[] = {{"st", 01777}, {"team", 01770}};

void makeSharedFolder(const scratchFolder& folder, const sharedFolderCase& shared) {
  makeFolder(folder / shared.name, folderOwner, ordinaryUser::group(), shared.mode);
}

// What the run does with an entry planted at the reference's name.
enum class plantOutcome {
  // The run's own whole file is renamed over it: root may rename over
  // another user's entry in a sticky folder.
  replaced,
  // Found where the reference is planned: the run fails with its write
  // message, naming the entry, before any output is put at its name.
  foundAtThePlan,
  // Met by the rename: the run fails with the reference's write message
  // after the table was put at its name; the entry stays.
  metByTheRename,
};

// A moment in the run, named by the calls the shim waits for; "{folder}"
// stands for the shared folder's name.
struct plantMoment {
  const char* name;
  std::string at;
  std::string alsoAt;
  plantOutcome asRoot;
  plantOutcome asOrdinaryUser;
};

std::string withFolder(std::string text, const std::string& folder) {
  const std::string::size_type at = text.find("{folder}");
  if (at != std::string::npos) text.replace(at, 8, folder);
  return text;
}

// Another user plants a link, a file or a FIFO at the reference's name in a
// shared sticky folder, at three moments of the run:
//   - right after the writer looked the name up and found it free: this
//     writer then reads the folder's flags (its fifth folder read: three
//     outputs planned before the work, the table's plan at the write, then
//     the reference's); a writer that goes back to the path after its
//     lookup stats it there, the fourth stat of the name where a clash check
//     that stats the paths has made three;
//   - between the plan before the work and the reference's own lookup: the
//     table's lookup at the write (its second);
//   - after the whole body, right before the rename.
// Nothing is ever written through the planted entry: the private file and
// the entry stay byte for byte with the same inode, mode and owner; root
// renames its own whole file over the entry, an ordinary user, whom the
// sticky folder lets replace no one's entry, fails with the write message;
// an entry found at the lookup is refused whoever runs, and then no output
// is put at its name. No temporary file is left, and a FIFO never holds the
// run.
TEST(badInput, entriesPlantedWhileAnOutputIsWrittenAreNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: entries of other users cannot be planted";
  const std::vector<plantMoment> moments = {
      {"right after the lookup", "statx:{folder}:5", "stat:al_ref.mrcs:4", plantOutcome::replaced,
       plantOutcome::metByTheRename},
      {"between the plan and the lookup", "openat:al_alignment.xmd:2", "", plantOutcome::foundAtThePlan,
       plantOutcome::foundAtThePlan},
      {"before the rename", "renameat:al_ref.mrcs", "", plantOutcome::replaced, plantOutcome::metByTheRename},
  };
  for (const runner& who : runners)
    for (const sharedFolderCase& shared : sharedFolders)
      for (const plantCase& plant : plants)
        for (const plantMoment& moment : moments) {
          SCOPED_TRACE(std::string(who.name) + ", " + plant.name + " in " + shared.name + " " + moment.name);
          scratchFolder folder;
          prepareRunner(folder, who);
          makeSharedFolder(folder, shared);
          makePlant(folder, plant.kind);
          const std::string out = std::string(shared.name) + "/al.mrcs";
          const std::string reference = folder / shared.name + "/al_ref.mrcs";
          const entryState privateBefore = stateOf(folder / "home/private.txt");
          const entryState plantedBefore = stateOf(folder / "stash/kept");

          const runLimits limits =
              preloaded(plantedAt(withFolder(moment.at, shared.name), moment.alsoAt, folder / "stash/plant", reference),
                        who.limits());
          const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun(out, true), folder.path(), "", limits);
          const plantOutcome expected = who.ordinary ? moment.asOrdinaryUser : moment.asRoot;
          EXPECT_FALSE(present(folder / "stash/plant")) << "nothing was planted";
          expectUnchanged(folder / "home/private.txt", privateBefore);
          expectUnchanged(folder / "stash/kept", plantedBefore);
          const std::string table = folder / shared.name + "/al_alignment.xmd";
          if (expected == plantOutcome::foundAtThePlan) {
            EXPECT_FALSE(present(table));
          } else {
            expectWritten(table, unhinderedTable(), who);
          }
          const std::string named = std::string(shared.name) + "/al_ref.mrcs";
          const std::string planted = plant.kind == plantKind::link ? "link" : "file";
          if (expected == plantOutcome::replaced) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            expectWritten(reference, unhinderedReference(), who);
            expectWritten(folder / shared.name + "/al.mrcs", unhinderedStack(), who);
          } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, printedBefore(out));
            EXPECT_EQ(run.err,
                      "Error: Unable to write MRC file of " + named + "! " +
                          (expected == plantOutcome::foundAtThePlan
                               ? "The " + planted + " " + named + " belongs to user " + std::to_string(planter) +
                                     " in the shared sticky folder " + shared.name + "."
                               : named + " was changed by another process during the write.") +
                          "\n");
            expectUnchanged(reference, plantedBefore);
            EXPECT_FALSE(present(folder / shared.name + "/al.mrcs"));
          }
          EXPECT_EQ(hiddenFiles(folder / shared.name), std::vector<std::string>());
        }
}

// Another run's whole stack arrives at the name (renamed in, as a run
// finishes) right after this run looked the name up, and this run then fails
// half-way through its stack (a full disk, made by the file-size limit): the
// name holds the other run's whole file, never a partial one, whether it was
// free or held this run's earlier stack at the lookup, and the reference,
// made whole beside its name, is not put there, since the outputs are
// replaced as one set. This writer reads the folder's flags right after the
// stack's lookup (its fourth folder read: two outputs planned before the
// work, the reference's plan at the write, then the stack's); a writer that
// goes back to the path stats it there, the third stat of the name where a
// clash check that stats the paths has made two.
TEST(badInput, anotherRunsFileArrivingWhileThisRunFailsStaysWhole) {
  for (const runner& who : runners)
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(who.name) + (earlier ? ", replacing an earlier run's files" : ", new files"));
      scratchFolder folder;
      writeInput(folder);
      fs::create_directory(folder / "runs");
      fs::create_directory(folder / "others");
      if (earlier) {
        writeText(folder / "runs/al_ref.mrcs", "earlier reference");
        writeText(folder / "runs/al.mrcs", "earlier stack");
      }
      // The other run's stack: a whole MRC file of other images.
      writeStack(sampleImages(9), folder / "others/al.mrcs");
      who.takeOver(folder);
      const entryState otherBefore = stateOf(folder / "others/al.mrcs");

      runLimits limits =
          preloaded(plantedAt("statx:runs:4", "stat:al.mrcs:3", folder / "others/al.mrcs", folder / "runs/al.mrcs"),
                    who.limits());
      // The reference (17 KiB) fits, the stack (97 KiB) does not.
      limits.fileSizeBytes = 50000;
      limits.ignoreFileSizeSignal = true;
      const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun("runs/al.mrcs", false), folder.path(), "", limits);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, printedBefore("runs/al.mrcs"));
      EXPECT_EQ(run.err, "Error: Unable to write MRC file of runs/al.mrcs! File too large.\n");
      EXPECT_FALSE(present(folder / "others/al.mrcs")) << "nothing was renamed in";
      expectUnchanged(folder / "runs/al.mrcs", otherBefore);
      if (earlier) {
        EXPECT_EQ(readText(folder / "runs/al_ref.mrcs"), "earlier reference");
      } else {
        EXPECT_FALSE(present(folder / "runs/al_ref.mrcs"));
      }
      EXPECT_EQ(hiddenFiles(folder / "runs"), std::vector<std::string>());
    }
}

// Folder links in every component of an output's path: a folder link that
// another user planted in a shared sticky folder, and the user's own link
// whose text goes through such a folder link, are refused before any work
// with the write message of the first output whose path goes through them,
// and nothing is written anywhere; the user's own folder links there, and
// the folder owner's, lead where they point.
TEST(badInput, folderLinksPlantedInStickyFoldersAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: links of other users cannot be planted";
  for (const runner& who : runners) {
    SCOPED_TRACE(who.name);
    scratchFolder folder;
    writeInput(folder);
    who.takeOver(folder);
    makeFolder(folder / "results", who.user(), who.group(), 0755);
    for (const sharedFolderCase& shared : sharedFolders) makeSharedFolder(folder, shared);
    makeLink(folder / "st/run1", "../results", planter);
    makeLink(folder / "team/run1", "../results", planter);
    makeLink(folder / "st/evil", "../results", planter);
    makeLink(folder / "mine.mrcs", "st/evil/al.mrcs", who.user());
    makeLink(folder / "st/own", "../results", who.user());
    makeLink(folder / "st/owners", "../results", folderOwner);
    makeLink(folder / "mine2.mrcs", "st/own/m2.mrcs", who.user());

    struct refusedCase {
      std::string output;
      std::string err;
    };
    // The refusal names the link as the walk met it, its owner and folder.
    const std::string byPlanter = " belongs to user " + std::to_string(planter) + " in the shared sticky folder ";
    const std::vector<refusedCase> refused = {
        {"st/run1/al.mrcs",
         "Error: Unable to write XMD file of st/run1/al_alignment.xmd! The link st/run1" + byPlanter + "st.\n"},
        {"team/run1/al.mrcs",
         "Error: Unable to write XMD file of team/run1/al_alignment.xmd! The link team/run1" + byPlanter + "team.\n"},
        // The table and the reference beside the link could be written.
        {"mine.mrcs", "Error: Unable to write MRC file of mine.mrcs! The link st/evil" + byPlanter + "st.\n"},
    };
    const std::vector<std::string> entriesBefore = folder.files();
    for (const refusedCase& c : refused) {
      SCOPED_TRACE(c.output);
      const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmEstimatingRun(c.output), folder.path(), "", who.limits());
      EXPECT_EQ(run.status, 1);
      // Refused before the width is estimated.
      EXPECT_EQ(run.out, "Input path: good.mrcs\nOutput path: " + c.output + "\n");
      EXPECT_EQ(run.err, c.err);
      EXPECT_TRUE(fs::is_empty(folder / "results"));
      EXPECT_EQ(folder.files(), entriesBefore);
      for (const char* link : {"st/run1", "team/run1", "st/evil", "mine.mrcs"})
        EXPECT_TRUE(fs::is_symlink(folder / link)) << link;
    }

    struct writtenCase {
      std::string output;
      std::string table, reference, stack;  // where each lands
    };
    const std::vector<writtenCase> written = {
        {"st/own/own.mrcs", "results/own_alignment.xmd", "results/own_ref.mrcs", "results/own.mrcs"},
        {"st/owners/owners.mrcs", "results/owners_alignment.xmd", "results/owners_ref.mrcs", "results/owners.mrcs"},
        {"mine2.mrcs", "mine2_alignment.xmd", "mine2_ref.mrcs", "results/m2.mrcs"},
    };
    for (const writtenCase& c : written) {
      SCOPED_TRACE(c.output);
      const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun(c.output, true), folder.path(), "", who.limits());
      EXPECT_EQ(run.status, 0) << run.err;
      expectWritten(folder / c.table, unhinderedTable(), who);
      expectWritten(folder / c.reference, unhinderedReference(), who);
      expectWritten(folder / c.stack, unhinderedStack(), who);
    }
    EXPECT_TRUE(fs::is_symlink(folder / "mine2.mrcs"));
    EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
    EXPECT_EQ(hiddenFiles(folder / "results"), std::vector<std::string>());
  }
}

// Sets or clears a folder's append-only flag; false where the file system
// has no such flag.
bool setAppendOnly(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
  set = set && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return set;
}

// An append-only folder, made so for as long as it lives, so that the
// scratch folder can be removed afterwards.
class appendOnlyFolder {
public:
  explicit appendOnlyFolder(const std::string& folder) : path(folder), made(setAppendOnly(folder, true)) {}
  ~appendOnlyFolder() {
    if (made) setAppendOnly(path, false);
  }
  appendOnlyFolder(const appendOnlyFolder&) = delete;
  appendOnlyFolder& operator=(const appendOnlyFolder&) = delete;
  bool valid() const { return made; }

private:
  std::string path;
  bool made;
};

// Writes made in place open the name relative to the folder the plan found:
// an earlier file is opened as the entry planned and checked on the open
// descriptor to be it, a new one is made with O_EXCL. An entry planted
// between the plan and that open (a link, a file, a FIFO) is never written
// through, nor is the file it took the place of: the run fails with the
// reference's write message, and the private file, the planted entry and
// the earlier file stay byte for byte with the same inode, mode and owner.
// The cases:
//   - the ordinary user's own file of a group the user is not in, in a
//     group folder, which is rewritten in place since a new file could not
//     have that group (root could give it any): the new contents are made
//     whole beside it and copied in once the outputs are put at their
//     names; the entry is planted right before, at the table's rename;
//   - a new reference in an append-only sticky folder, made at its name
//     since a temporary file could not be taken away again; the entry is
//     planted right before that open (the third open of the name: the
//     lookup before the work, the lookup at the write).
TEST(badInput, entriesPlantedBeforeAnInPlaceWriteAreNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: entries of other users cannot be planted";
  struct inPlaceCase {
    const char* name;
    const char* folder;
    bool ordinaryOnly;
    bool appendOnly;
    std::string at;
  };
  const std::vector<inPlaceCase> cases = {
      {"the user's file of another group", "group", true, false, "renameat:al_alignment.xmd"},
      {"a new file in an append-only folder", "st", false, true, "openat:al_ref.mrcs:3"},
  };
  for (const runner& who : runners)
    for (const inPlaceCase& c : cases)
      for (const plantCase& plant : plants) {
        if (c.ordinaryOnly && !who.ordinary) continue;
        SCOPED_TRACE(std::string(who.name) + ", " + plant.name + " planted at " + c.name);
        scratchFolder folder;
        prepareRunner(folder, who);
        makeFolder(folder / c.folder, folderOwner, ordinaryUser::group(), c.appendOnly ? 01777 : 0770);
        const std::string reference = folder / c.folder + "/al_ref.mrcs";
        entryState earlierBefore;
        if (!c.appendOnly) {
          makeFile(reference, "earlier reference", who.user(), 0664);
          ASSERT_EQ(chown(reference.c_str(), who.user(), otherGroup), 0);
          ASSERT_EQ(link(reference.c_str(), (folder / "stash/earlier").c_str()), 0);
          earlierBefore = stateOf(reference);
        }
        makePlant(folder, plant.kind);
        const appendOnlyFolder frozen(c.appendOnly ? folder / c.folder : std::string());
        if (c.appendOnly && !frozen.valid()) GTEST_SKIP() << "no append-only folders on this file system";
        const entryState privateBefore = stateOf(folder / "home/private.txt");
        const entryState plantedBefore = stateOf(folder / "stash/kept");

        const runLimits limits = preloaded(plantedAt(c.at, "", folder / "stash/plant", reference), who.limits());
        const std::string out = std::string(c.folder) + "/al.mrcs";
        const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun(out, true), folder.path(), "", limits);
        EXPECT_FALSE(present(folder / "stash/plant")) << "nothing was planted";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, printedBefore(out));
        const std::string named = std::string(c.folder) + "/al_ref.mrcs";
        EXPECT_EQ(run.err, "Error: Unable to write MRC file of " + named + "! " + named +
                               " was changed by another process during the write.\n");
        expectUnchanged(folder / "home/private.txt", privateBefore);
        expectUnchanged(folder / "stash/kept", plantedBefore);
        expectUnchanged(reference, plantedBefore);
        if (!c.appendOnly) expectUnchanged(folder / "stash/earlier", earlierBefore);
        expectWritten(folder / c.folder + "/al_alignment.xmd", unhinderedTable(), who);
        EXPECT_FALSE(present(folder / c.folder + "/al.mrcs"));
        EXPECT_EQ(hiddenFiles(folder / c.folder), std::vector<std::string>());
      }
}

// A process that holds a write lease on a file, as a file server holds one
// for a client's oplock: an open of the file by anyone else waits until the
// holder gives the lease back, which it does at once when the kernel asks
// (by SIGIO), saying so first down a pipe.
class leaseHolder {
public:
  explicit leaseHolder(const std::string& path) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    child = fork();
    if (child == 0) {
      close(ends[0]);
      hold(path.c_str(), ends[1]);
    }
    close(ends[1]);
    news = ends[0];
    char said = 0;
    holding = child > 0 && read(news, &said, 1) == 1 && said == 'y';
  }
  ~leaseHolder() {
    if (child > 0) {
      kill(child, SIGKILL);
      int ignored = 0;
      waitpid(child, &ignored, 0);
    }
    if (news >= 0) close(news);
  }
  leaseHolder(const leaseHolder&) = delete;
  leaseHolder& operator=(const leaseHolder&) = delete;

  bool held() const { return holding; }
  // Whether the kernel asked for the lease back: said before the lease is
  // given back, so known by the time the opener got the file.
  bool askedBack() const {
    pollfd waiting = {news, POLLIN, 0};
    char said = 0;
    return poll(&waiting, 1, 0) == 1 && read(news, &said, 1) == 1 && said == 'b';
  }

private:
  static inline int leased = -1;
  static inline int told = -1;
  static inline volatile sig_atomic_t givenBack = 0;

  static void giveBack(int) {
    const char said = 'b';
    (void)!write(told, &said, 1);
    fcntl(leased, F_SETLEASE, F_UNLCK);
    givenBack = 1;
  }

  // In the child: only calls that are safe after a fork.
  [[noreturn]] static void hold(const char* path, int pipeEnd) {
    told = pipeEnd;
    sigset_t ioOnly;
    sigemptyset(&ioOnly);
    sigaddset(&ioOnly, SIGIO);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ioOnly, &before);
    struct sigaction action {};
    action.sa_handler = giveBack;
    sigaction(SIGIO, &action, nullptr);
    leased = open(path, O_RDONLY | O_CLOEXEC);
    const bool taken = leased >= 0 && fcntl(leased, F_SETSIG, 0) == 0 && fcntl(leased, F_SETLEASE, F_WRLCK) == 0;
    const char said = taken ? 'y' : 'n';
    if (write(told, &said, 1) != 1 || !taken) _exit(1);
    while (givenBack == 0) sigsuspend(&before);
    _exit(0);
  }

  pid_t child = -1;
  int news = -1;
  bool holding = false;
};

// A lease on the earlier stack (another process's, as a file server's) is no
// reason to write in place: the run waits for it to be given back and
// replaces the file by rename, a new inode with the earlier mode and owner;
// where the stack then fails half-way (a full disk, made by the file-size
// limit), the earlier stack stays byte for byte, and the reference, made
// whole beside its name, is not put there either.
TEST(badInput, aLeaseOnTheEarlierStackIsWaitedForAndTheStackStaysWhole) {
  struct leaseCase {
    const char* name;
    long long fileSizeBytes;
    int status;
    std::string err;
  };
  // The reference (17 KiB) fits the limit, the stack (97 KiB) does not.
  const std::vector<leaseCase> cases = {
      {"written", -1, 0, ""},
      {"the stack fails half-way", 50000, 1, "Error: Unable to write MRC file of out.mrcs! File too large.\n"},
  };
  for (const runner& who : runners)
    for (const leaseCase& c : cases) {
      SCOPED_TRACE(std::string(who.name) + ", " + c.name);
      scratchFolder folder;
      writeInput(folder);
      writeText(folder / "out.mrcs", "earlier stack");
      ASSERT_EQ(chmod((folder / "out.mrcs").c_str(), 0640), 0);
      who.takeOver(folder);
      const entryState before = stateOf(folder / "out.mrcs");
      const leaseHolder lease(folder / "out.mrcs");
      ASSERT_TRUE(lease.held()) << "no write lease could be taken";
      runLimits limits = who.limits();
      limits.fileSizeBytes = c.fileSizeBytes;
      limits.ignoreFileSizeSignal = true;
      const capturedRun run = runBinary(QORV_PROGRAM_PATH, lmRun("out.mrcs", false), folder.path(), "", limits);
      EXPECT_EQ(run.status, c.status) << run.err;
      EXPECT_EQ(run.err, c.err);
      EXPECT_TRUE(lease.askedBack());
      if (c.status == 0) {
        expectWritten(folder / "out_ref.mrcs", unhinderedReference(), who);
        const entryState now = stateOf(folder / "out.mrcs");
        expectWritten(folder / "out.mrcs", unhinderedStack(), who);
        EXPECT_NE(now.inode, before.inode);
        EXPECT_EQ(now.mode, before.mode);
        EXPECT_EQ(now.group, before.group);
      } else {
        expectUnchanged(folder / "out.mrcs", before);
        EXPECT_FALSE(present(folder / "out_ref.mrcs"));
      }
      EXPECT_EQ(hiddenFiles(folder.path()), std::vector<std::string>());
    }
}

}  // namespace
