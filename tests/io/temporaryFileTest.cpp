// The hidden file a new file is written into: removed by a signal only in the
// process that made it, even when the stack has run out, without undoing
// what the writing changed, and a removal that fails is told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io/temporaryFile.h"
#include "tests/support/childProcess.h"
#include "tests/support/scratchFolderTest.h"

namespace {

namespace fs = std::filesystem;

class temporaryFileTest : public scratchFilesTest {
protected:
  void SetUp() override {
    scratchFilesTest::SetUp();
    held = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
  }
  void TearDown() override {
    close(held);
    scratchFilesTest::TearDown();
  }
  int held = -1;
};

const std::string text = "the finished file";

bool writeText(int descriptor) {
  return write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Each call keeps a frame that the optimizer may not drop, and the sum after
// the call keeps the recursion from becoming a loop.
volatile bool goDeeper = true;
int deeper(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (!goDeeper) return depth;
  return deeper(depth + 1) + frame[0];
}

TEST_F(temporaryFileTest, aBodyThatOverflowsTheStackLeavesNoTemporary) {
  // A sanitizer's own handler for SIGSEGV is kept: it reports and ends the
  // process its own way.
  struct sigaction current {};
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &current), 0);
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
    GTEST_SKIP() << "SIGSEGV carries a handler of someone else's";
  const int status = inChild([&] {
    // A bounded stack, so that the overflow comes soon whatever the limit.
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    stack.rlim_cur = std::min<rlim_t>(stack.rlim_cur, 8 << 20);
    setrlimit(RLIMIT_STACK, &stack);
    const temporaryFile temporary(held, "out.mrcs", 0600);
    if (!temporary.made() || !writeText(temporary.descriptor())) return false;
    return deeper(0) == 0;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(names(), std::vector<std::string>());
}

// A child forked while the temporary exists (to run another program, say)
// inherits the handler; killed before it execs, it must not take the
// parent's file with it.
TEST_F(temporaryFileTest, aChildKilledBeforeItExecsLeavesTheParentsTemporary) {
  temporaryFile temporary(held, "out.mrcs", 0600);
  ASSERT_TRUE(temporary.made());
  ASSERT_TRUE(writeText(temporary.descriptor()));
  const pid_t child = startChild([] {
    for (;;) pause();
    return false;
  });
  ASSERT_GT(child, 0);
  EXPECT_EQ(kill(child, SIGTERM), 0);
  const int status = waitFor(child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(names().size(), 1u);
  ASSERT_TRUE(temporary.close());
  EXPECT_EQ(temporary.renameOnto("out.mrcs"), 0);
  EXPECT_EQ(names(), std::vector<std::string>({"out.mrcs"}));
  EXPECT_EQ(fs::file_size(folder / "out.mrcs"), text.size());
}

// A disposition that the writing sets while the temporary exists is its
// own choice and stays once the temporary is gone.
extern "C" void ownHandler(int) {}

TEST_F(temporaryFileTest, aDispositionSetDuringTheWriteStays) {
  struct dispositionCase {
    int signalNumber;
    void (*disposition)(int);
  };
  const dispositionCase cases[] = {{SIGINT, SIG_IGN}, {SIGTERM, ownHandler}};
  for (const dispositionCase& set : cases) {
    SCOPED_TRACE(strsignal(set.signalNumber));
    const int status = inChild([&] {
      {
        const temporaryFile temporary(held, "out.mrcs", 0600);
        if (!temporary.made()) return false;
        signal(set.signalNumber, set.disposition);
      }
      struct sigaction after {};
      return sigaction(set.signalNumber, nullptr, &after) == 0 && (after.sa_flags & SA_SIGINFO) == 0 &&
             after.sa_handler == set.disposition;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A folder that refuses the removal of its entries while this lives:
// immutable as root (who removes entries whatever the modes), read-only
// otherwise.
class frozenFolder {
public:
  explicit frozenFolder(int frozenDescriptor) : descriptor(frozenDescriptor) {
    if (geteuid() == 0) {
      int frozenFlags = 0;
      if (ioctl(descriptor, FS_IOC_GETFLAGS, &flags) != 0) return;
      frozenFlags = flags | FS_IMMUTABLE_FL;
      frozen = ioctl(descriptor, FS_IOC_SETFLAGS, &frozenFlags) == 0;
    } else {
      struct stat status {};
      if (fstat(descriptor, &status) != 0) return;
      mode = status.st_mode & 07777;
      frozen = fchmod(descriptor, 0555) == 0;
    }
  }
  ~frozenFolder() { thaw(); }
  frozenFolder(const frozenFolder&) = delete;
  frozenFolder& operator=(const frozenFolder&) = delete;

  bool isFrozen() const { return frozen; }
  bool thaw() {
    if (!frozen) return true;
    frozen = geteuid() == 0 ? ioctl(descriptor, FS_IOC_SETFLAGS, &flags) != 0 : fchmod(descriptor, mode) != 0;
    return !frozen;
  }

private:
  int descriptor;
  bool frozen = false;
  int flags = 0;
  mode_t mode = 0;
};

TEST_F(temporaryFileTest, aTemporaryThatCannotBeRemovedIsAFailure) {
  temporaryFile temporary(held, "out.mrcs", 0600);
  ASSERT_TRUE(temporary.made());
  ASSERT_TRUE(temporary.close());
  frozenFolder frozen(held);
  if (!frozen.isFrozen()) GTEST_SKIP() << "the folder cannot be made to refuse removals here";
  EXPECT_FALSE(temporary.discard());
  EXPECT_EQ(names().size(), 1u);
  ASSERT_TRUE(frozen.thaw());
  // The file still waits to be removed.
  EXPECT_TRUE(temporary.discard());
  EXPECT_EQ(names(), std::vector<std::string>());
}

// The finished temporary can be read back through its descriptor, to be
// copied where it cannot be renamed.
TEST_F(temporaryFileTest, theTemporaryCanBeReadBack) {
  const temporaryFile temporary(held, "out.mrcs", 0600);
  ASSERT_TRUE(temporary.made());
  ASSERT_TRUE(writeText(temporary.descriptor()));
  std::string back(text.size(), '\0');
  EXPECT_EQ(pread(temporary.descriptor(), back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
  EXPECT_EQ(back, text);
}

}  // namespace
