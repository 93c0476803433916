// Files written whole or not at all: whatever fails or ends the writing, the
// path holds the earlier file or the new one, and no temporary stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "io/wholeFile.h"
#include "tests/support/childProcess.h"
#include "tests/support/ordinaryUser.h"
#include "tests/support/scratchFolderTest.h"

namespace {

namespace fs = std::filesystem;

class wholeFileTest : public scratchFilesTest {
protected:
  mode_t permissions(const std::string& name) const {
    struct stat status {};
    EXPECT_EQ(stat(at(name).c_str(), &status), 0);
    return status.st_mode & 07777;
  }
};

// A body that writes the text in pieces, as the MRC writer does.
std::function<void(std::ostream&)> writing(const std::string& text) {
  return [text](std::ostream& out) {
    for (size_t k = 0; k < text.size(); k += 1000)
      out.write(text.data() + k, std::min<std::streamsize>(1000, text.size() - k));
  };
}

const std::string earlier = "the earlier run's file";

ino_t inodeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}
const std::string later(300000, 'n');

TEST_F(wholeFileTest, replacesTheFileWholeAndLeavesNoTemporary) {
  put("out.mrcs", earlier);
  bool earlierDuringTheWrite = false;
  EXPECT_TRUE(writeWholeFile(at("out.mrcs"), wholeFileOptions(), [&](std::ostream& out) {
    writing(later)(out);
    out.flush();
    // Until the new file is complete the path shows the old one.
    earlierDuringTheWrite = contents("out.mrcs") == earlier;
  }));
  EXPECT_TRUE(earlierDuringTheWrite);
  EXPECT_EQ(contents("out.mrcs"), later);
  EXPECT_EQ(names(), std::vector<std::string>({"out.mrcs"}));
}

// Two writers of one path: each file is one writer's whole output, the later
// rename wins; no mixture of the two.
TEST_F(wholeFileTest, twoWritersOfOnePathLeaveOneWholeFile) {
  const std::string first(200000, 'a');
  const std::string second(100000, 'b');
  EXPECT_TRUE(writeWholeFile(at("out.mrcs"), wholeFileOptions(), [&](std::ostream& out) {
    out.write(first.data(), 50000);
    EXPECT_TRUE(writeWholeFile(at("out.mrcs"), wholeFileOptions(), writing(second)));
    EXPECT_EQ(contents("out.mrcs"), second);
    out.write(first.data() + 50000, static_cast<std::streamsize>(first.size()) - 50000);
  }));
  EXPECT_EQ(contents("out.mrcs"), first);
  EXPECT_EQ(names(), std::vector<std::string>({"out.mrcs"}));
}

TEST_F(wholeFileTest, aFailedBodyLeavesTheEarlierFile) {
  put("out.mrcs", earlier);
  EXPECT_FALSE(writeWholeFile(at("out.mrcs"), wholeFileOptions(), [](std::ostream& out) {
    out << "half";
    out.setstate(std::ios::badbit);
  }));
  EXPECT_EQ(contents("out.mrcs"), earlier);
  EXPECT_EQ(names(), std::vector<std::string>({"out.mrcs"}));
  // Nothing is made where nothing stood.
  EXPECT_FALSE(
      writeWholeFile(at("new.mrcs"), wholeFileOptions(), [](std::ostream& out) { out.setstate(std::ios::failbit); }));
  EXPECT_EQ(names(), std::vector<std::string>({"out.mrcs"}));
}

// A full disk, made by the file-size limit with its signal ignored: the
// writes fail, the earlier file stays byte for byte, the temporary goes.
TEST_F(wholeFileTest, aFullDiskLeavesTheEarlierFile) {
  put("out.mrcs", earlier);
  const int status = inChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    return writeWholeFile(at("out.mrcs"), wholeFileOptions(), writing(later));
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(contents("out.mrcs"), earlier);
  EXPECT_EQ(names(), std::vector<std::string>({"out.mrcs"}));
}

// A process ended by a signal in the middle of the writing: the earlier file
// stays; every signal that ends a process by default and can be caught
// removes the temporary first (the crash signals too), and the process still
// ends by that signal. SIGKILL cannot be caught.
TEST_F(wholeFileTest, aKilledWriterLeavesTheEarlierFile) {
  std::vector<int> caught = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                             SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                             SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};
  // The real-time signals the C library leaves free.
  for (int k = SIGRTMIN; k <= SIGRTMAX; ++k) caught.push_back(k);
  std::vector<std::pair<int, bool>> cases;
  for (const int signalNumber : caught) cases.emplace_back(signalNumber, true);
  cases.emplace_back(SIGKILL, false);
  for (const auto& [signalNumber, temporaryRemoved] : cases) {
    SCOPED_TRACE(strsignal(signalNumber));
    // A sanitizer's own handler (for the crash signals) is kept: it reports
    // and ends the process its own way.
    struct sigaction current {};
    ASSERT_EQ(sigaction(signalNumber, nullptr, &current), 0);
    if (signalNumber != SIGKILL && current.sa_handler != SIG_DFL) continue;
    put("out.mrcs", earlier);
    const int status = inChild([&] {
      return writeWholeFile(at("out.mrcs"), wholeFileOptions(), [&](std::ostream& out) {
        out.write(later.data(), 150000);
        out.flush();
        raise(signalNumber);
      });
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_EQ(contents("out.mrcs"), earlier);
    if (temporaryRemoved) {
      EXPECT_EQ(names(), std::vector<std::string>({"out.mrcs"}));
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
}

// A write made while another is under way (the folder stack writes one file
// per image) leaves the outer temporary covered once it is done.
TEST_F(wholeFileTest, aSignalAfterANestedWriteRemovesTheOuterTemporary) {
  put("out.mrcs", earlier);
  const int status = inChild([&] {
    return writeWholeFile(at("out.mrcs"), wholeFileOptions(), [&](std::ostream& out) {
      out.write(later.data(), 150000);
      out.flush();
      if (!writeWholeFile(at("inner.mrcs"), wholeFileOptions(), writing(earlier))) _exit(2);
      raise(SIGTERM);
    });
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(contents("out.mrcs"), earlier);
  EXPECT_EQ(contents("inner.mrcs"), earlier);
  EXPECT_EQ(names(), std::vector<std::string>({"inner.mrcs", "out.mrcs"}));
}

// A body that throws: the exception goes on to the caller, the earlier file
// stays and so does nothing else.
TEST_F(wholeFileTest, aBodyThatThrowsLeavesNoTemporary) {
  put("out.mrcs", earlier);
  EXPECT_THROW(writeWholeFile(at("out.mrcs"), wholeFileOptions(),
                              [](std::ostream& out) {
                                writing(later)(out);
                                throw std::runtime_error("no memory for the rest");
                              }),
               std::runtime_error);
  EXPECT_EQ(contents("out.mrcs"), earlier);
  EXPECT_EQ(names(), std::vector<std::string>({"out.mrcs"}));
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
}

// The size limit reached with its signal at its default: the process ends
// by the signal there, and the temporary is removed.
TEST_F(wholeFileTest, theFileSizeSignalRemovesTheTemporary) {
  put("out.mrcs", earlier);
  const int status = inChild([&] {
    const rlimit limit = {100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    return writeWholeFile(at("out.mrcs"), wholeFileOptions(), writing(later));
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(contents("out.mrcs"), earlier);
  EXPECT_EQ(names(), std::vector<std::string>({"out.mrcs"}));
}

// Writing leaves the signal dispositions as it found them.
TEST_F(wholeFileTest, signalHandlingIsRestoredAfterTheWrite) {
  std::vector<struct sigaction> before(SIGRTMAX + 1);
  for (int k = 1; k <= SIGRTMAX; ++k) sigaction(k, nullptr, &before[k]);
  EXPECT_TRUE(writeWholeFile(at("out.mrcs"), wholeFileOptions(), writing(earlier)));
  for (int k = 1; k <= SIGRTMAX; ++k) {
    struct sigaction after {};
    sigaction(k, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before[k].sa_handler) << strsignal(k);
    // The C library adds a flag of its own when a disposition is set.
    constexpr int meant = SA_SIGINFO | SA_RESETHAND | SA_NODEFER | SA_RESTART | SA_ONSTACK | SA_NOCLDSTOP;
    EXPECT_EQ(after.sa_flags & meant, before[k].sa_flags & meant) << strsignal(k);
  }
}

// A signal the process ignores stays ignored during the write, and one with
// a handler of the process's own keeps it: neither ends the write.
int handledSignals = 0;
extern "C" void countSignal(int) { ++handledSignals; }

TEST_F(wholeFileTest, signalsTheProcessHandlesItselfStayItsOwn) {
  put("out.mrcs", earlier);
  const int status = inChild([&] {
    signal(SIGUSR1, SIG_IGN);
    signal(SIGUSR2, countSignal);
    const writeOutcome written = writeWholeFile(at("out.mrcs"), wholeFileOptions(), [&](std::ostream& out) {
      out.write(later.data(), 150000);
      raise(SIGUSR1);
      raise(SIGUSR2);
      out.write(later.data() + 150000, static_cast<std::streamsize>(later.size()) - 150000);
    });
    return written && handledSignals == 1 && signal(SIGUSR1, SIG_DFL) == SIG_IGN;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(contents("out.mrcs"), later);
  EXPECT_EQ(names(), std::vector<std::string>({"out.mrcs"}));
}

// The earlier file is neither opened for writing nor changed: a folder
// watcher sees the new file arrive once, by the rename, and no write on the
// earlier one.
TEST_F(wholeFileTest, aWatcherSeesTheNewFileArriveOnceByTheRename) {
  put("out.mrcs", earlier);
  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  ASSERT_GE(inotify_add_watch(watcher, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY), 0);
  EXPECT_TRUE(writeWholeFile(at("out.mrcs"), wholeFileOptions(), writing(later)));
  std::vector<std::string> seen;
  alignas(inotify_event) char events[16384];
  const ssize_t n = read(watcher, events, sizeof events);
  for (ssize_t at = 0; at < n;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
    const std::string name = event->len > 0 ? event->name : "";
    if (name == "out.mrcs") seen.push_back((event->mask & IN_MOVED_TO) != 0 ? "moved to" : "written");
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  close(watcher);
  EXPECT_EQ(seen, std::vector<std::string>({"moved to"}));
  EXPECT_EQ(contents("out.mrcs"), later);
}

TEST_F(wholeFileTest, aReplacedFileKeepsItsBitsAndANewOneTakesTheUmask) {
  put("out.mrcs", earlier);
  ASSERT_EQ(chmod(at("out.mrcs").c_str(), 0640), 0);
  EXPECT_TRUE(writeWholeFile(at("out.mrcs"), wholeFileOptions(), writing(later)));
  EXPECT_EQ(permissions("out.mrcs"), 0640u);
  const mode_t mask = umask(027);
  const writeOutcome made = writeWholeFile(at("new.mrcs"), wholeFileOptions(), writing(later));
  umask(mask);
  EXPECT_TRUE(made);
  EXPECT_EQ(permissions("new.mrcs"), 0640u);
}

// A user protects a finished result by making it read-only. Root may write
// any file, so the case runs as an ordinary user.
TEST_F(wholeFileTest, aFileThisProcessMayNotWriteIsLeftAlone) {
  put("out.mrcs", earlier);
  ASSERT_EQ(chmod(at("out.mrcs").c_str(), 0444), 0);
  ordinaryUser::handOver(folder);
  EXPECT_TRUE(ordinaryUser::runAs([&] { return !writeWholeFile(at("out.mrcs"), wholeFileOptions(), writing(later)); }));
  EXPECT_EQ(contents("out.mrcs"), earlier);
  EXPECT_EQ(names(), std::vector<std::string>({"out.mrcs"}));
}

// A writable file in a folder that takes no new file is rewritten in place,
// as it always could be; a new file there is refused. Root's folders take
// new files whatever their bits, so the case runs as an ordinary user.
TEST_F(wholeFileTest, aFolderThatTakesNoNewFileGetsTheFileRewrittenInPlace) {
  fs::create_directory(folder / "locked");
  put("locked/out.mrcs", earlier);
  ordinaryUser::handOver(folder);
  ASSERT_EQ(chmod(at("locked").c_str(), 0555), 0);
  const ino_t before = inodeOf(at("locked/out.mrcs"));
  EXPECT_TRUE(ordinaryUser::runAs([&] {
    return writeWholeFile(at("locked/out.mrcs"), wholeFileOptions(), writing(later)) &&
           !writeWholeFile(at("locked/new.mrcs"), wholeFileOptions(), writing(later));
  }));
  chmod(at("locked").c_str(), 0755);
  EXPECT_EQ(contents("locked/out.mrcs"), later);
  EXPECT_EQ(inodeOf(at("locked/out.mrcs")), before);
  EXPECT_EQ(names("locked"), std::vector<std::string>({"out.mrcs"}));
}

TEST_F(wholeFileTest, linksAreWrittenAtTheirTargetAndStay) {
  fs::create_directory(folder / "disk");
  put("disk/real.mrcs", earlier);
  fs::create_symlink("disk/real.mrcs", folder / "out.mrcs");
  fs::create_symlink(at("disk/made.mrcs"), folder / "dangling.mrcs");
  fs::create_symlink("out.mrcs", folder / "chain.mrcs");
  EXPECT_TRUE(writeWholeFile(at("out.mrcs"), wholeFileOptions(), writing(later)));
  EXPECT_TRUE(writeWholeFile(at("dangling.mrcs"), wholeFileOptions(), writing(earlier)));
  EXPECT_TRUE(fs::is_symlink(folder / "out.mrcs"));
  EXPECT_TRUE(fs::is_symlink(folder / "dangling.mrcs"));
  EXPECT_EQ(contents("disk/real.mrcs"), later);
  EXPECT_EQ(contents("disk/made.mrcs"), earlier);
  EXPECT_TRUE(writeWholeFile(at("chain.mrcs"), wholeFileOptions(), writing(earlier)));
  EXPECT_TRUE(fs::is_symlink(folder / "chain.mrcs"));
  EXPECT_EQ(contents("disk/real.mrcs"), earlier);
  EXPECT_EQ(names("disk"), std::vector<std::string>({"made.mrcs", "real.mrcs"}));
}

// A path that leads nowhere (a loop of links) is not written, and the links
// stay.
TEST_F(wholeFileTest, aLoopOfLinksIsAFailure) {
  fs::create_symlink("loopB", folder / "loopA");
  fs::create_symlink("loopA", folder / "loopB");
  EXPECT_FALSE(writeWholeFile(at("loopA"), wholeFileOptions(), writing(later)));
  EXPECT_TRUE(fs::is_symlink(folder / "loopA"));
  EXPECT_EQ(names(), std::vector<std::string>({"loopA", "loopB"}));
}

TEST_F(wholeFileTest, aFolderAtThePathIsAFailure) {
  fs::create_directories(folder / "out.mrcs" / "inside");
  for (const linkHandling links : {linkHandling::followLinks, linkHandling::replaceEntry}) {
    EXPECT_FALSE(writeWholeFile(at("out.mrcs"), {links, false}, writing(later)));
    EXPECT_FALSE(writeWholeFile(at("out.mrcs") + "/", {links, false}, writing(later)));
    EXPECT_TRUE(fs::is_directory(folder / "out.mrcs" / "inside"));
  }
  EXPECT_EQ(names(), std::vector<std::string>({"out.mrcs"}));
}

// A FIFO (as a device) named as a user's output is written into, and stays.
TEST_F(wholeFileTest, aFifoIsWrittenInPlace) {
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = contents("pipe"); });
  const writeOutcome written = writeWholeFile(at("pipe"), wholeFileOptions(), writing(later));
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(received, later);
  EXPECT_TRUE(fs::is_fifo(folder / "pipe"));
  EXPECT_EQ(names(), std::vector<std::string>({"pipe"}));
}

// In a folder of the program's own, whatever was planted at the path is
// replaced: a link's target outside stays as it was.
TEST_F(wholeFileTest, replacingAnEntryReplacesLinksAndNodesNotTheirTargets) {
  fs::create_directory(folder / "own");
  put("outside.mrcs", earlier);
  fs::create_symlink(at("outside.mrcs"), folder / "own" / "link.mrcs");
  fs::create_symlink(at("nowhere.mrcs"), folder / "own" / "dangling.mrcs");
  ASSERT_EQ(mkfifo(at("own/pipe.mrcs").c_str(), 0600), 0);
  for (const char* name : {"own/link.mrcs", "own/dangling.mrcs", "own/pipe.mrcs"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(writeWholeFile(at(name), {linkHandling::replaceEntry, false}, writing(later)));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at(name))));
    EXPECT_EQ(contents(name), later);
  }
  EXPECT_EQ(contents("outside.mrcs"), earlier);
  EXPECT_FALSE(fs::exists(folder / "nowhere.mrcs"));
}

}  // namespace
