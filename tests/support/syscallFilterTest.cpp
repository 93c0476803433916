// The launcher of tests/support/syscallFilter.cpp: the calls its settings
// name answer their errno, every other call works, and the program gets the
// environment, the preloaded shim and the user it was started with. The
// program is this test binary again, running a helper test that is disabled
// for ordinary runs and reports what the calls answered in a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ordinaryUser.h"
#include "tests/support/preloadedShim.h"
#include "tests/support/runCapture.h"
#include "tests/support/scratchFolderTest.h"

#ifndef SYS_faccessat2
#define SYS_faccessat2 439
#endif

namespace {

const char* const reportVariable = "QORV_TEST_CALLS_REPORT";
const char* const markVariable = "QORV_TEST_CALLS_MARK";
const char* const helperFilter = "--gtest_filter=syscallFilterHelper.DISABLED_reportsWhatTheCallsAnswer";

// "0" for a call that worked, else its errno.
std::string answerOf(long result) {
  if (result >= 0) return "0";
  if (errno == ENOSYS) return "ENOSYS";
  if (errno == EPERM) return "EPERM";
  return std::to_string(errno);
}

// Called through syscall(), so that no fallback of the C library hides the
// kernel's answer.
TEST(syscallFilterHelper, DISABLED_reportsWhatTheCallsAnswer) {
  const char* report = std::getenv(reportVariable);
  if (report == nullptr) GTEST_SKIP() << "started without a report to write";
  std::ostringstream seen;
  seen << "faccessat2 " << answerOf(syscall(SYS_faccessat2, AT_FDCWD, "/", F_OK, 0)) << '\n';
  struct statx status {};
  seen << "statx " << answerOf(syscall(SYS_statx, AT_FDCWD, "/", 0, STATX_TYPE, &status)) << '\n';
  const long folder = syscall(SYS_openat, AT_FDCWD, "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  seen << "openat " << answerOf(folder) << '\n';
  if (folder >= 0) close(static_cast<int>(folder));
  const char* mark = std::getenv(markVariable);
  seen << "mark " << (mark != nullptr ? mark : "(unset)") << '\n';
  const char* filter = std::getenv(syscallFilterVariable);
  seen << "filter " << (filter != nullptr ? filter : "(unset)") << '\n';
  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  seen << "shim " << (mapped.find("libqorvFileSystemShim") != std::string::npos ? "mapped" : "absent") << '\n';
  std::ofstream(report) << seen.str();
}

class syscallFilter : public scratchFilesTest {
protected:
  // This test decides whether its runs are filtered, whatever the run of
  // the tests was told.
  void SetUp() override {
    scratchFilesTest::SetUp();
    const char* earlier = std::getenv(syscallFilterVariable);
    hadFilter = earlier != nullptr;
    if (hadFilter) earlierFilter = earlier;
    unsetenv(syscallFilterVariable);
    ordinaryUser::handOver(folder);
  }
  void TearDown() override {
    if (hadFilter) setenv(syscallFilterVariable, earlierFilter.c_str(), 1);
    scratchFilesTest::TearDown();
  }

  // The report of the helper started as runBinary starts `program`
  // (the launcher or the helper itself) with `args` before the helper's own.
  std::string report(const std::string& program, std::vector<std::string> args, runLimits limits) const {
    const std::string file = at("report");
    args.insert(args.end(), {"--gtest_also_run_disabled_tests", helperFilter});
    // What this run was told of its report and its shard is not the
    // helper's: one shard, so that the helper is in it, and no report.
    limits.environment.insert(limits.environment.end(),
                              {std::string(reportVariable) + "=" + file, std::string(markVariable) + "=kept",
                               "GTEST_OUTPUT=", "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"});
    const capturedRun run = runBinary(program, args, "", "", limits);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string seen = contents("report");
    std::filesystem::remove(file);
    return seen;
  }

  bool hadFilter = false;
  std::string earlierFilter;
};

// This test binary, as the launcher must be told of it.
std::string helper() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// What the helper reports; a null answer is the call's answer without a
// filter.
std::string expectedReport(const char* faccessat2, const char* statx, bool shim, const std::string& unfiltered) {
  const auto answer = [&unfiltered](const char* call, const char* chosen) -> std::string {
    if (chosen != nullptr) return chosen;
    const std::string line = std::string(call) + " ";
    const size_t at = unfiltered.find(line);
    return at == std::string::npos ? "(missing)"
                                   : unfiltered.substr(at + line.size(), unfiltered.find('\n', at) - at - line.size());
  };
  return "faccessat2 " + answer("faccessat2", faccessat2) + "\nstatx " + answer("statx", statx) +
         "\nopenat 0\nmark kept\nfilter (unset)\nshim " + (shim ? "mapped" : "absent") + "\n";
}

TEST_F(syscallFilter, chosenCallsAnswerTheirErrnoAndEveryOtherCallWorks) {
  struct filteredRun {
    const char* what;
    const char* settings;
    bool throughRunBinary;  // by runBinary's variable, not the launcher named
    bool ordinary;          // as the ordinary user
    bool shim;              // with the test shim preloaded
    const char* faccessat2;
    const char* statx;
  };
  const filteredRun runs[] = {
      {"older kernel", "faccessat2=ENOSYS,statx=ENOSYS", false, false, false, "ENOSYS", "ENOSYS"},
      {"sandbox, as the ordinary user", "faccessat2=EPERM,statx=ENOSYS", false, true, false, "EPERM", "ENOSYS"},
      {"statx alone, shim preloaded", "statx=EPERM", false, false, true, nullptr, "EPERM"},
      {"runBinary's variable", "faccessat2=ENOSYS,statx=EPERM", true, false, false, "ENOSYS", "EPERM"},
      {"runBinary's variable, as the ordinary user, shim preloaded", "faccessat2=EPERM", true, true, true, "EPERM",
       nullptr},
  };
  const std::string unfiltered = report(helper(), {}, runLimits());
  EXPECT_EQ(unfiltered, expectedReport(nullptr, nullptr, false, unfiltered));
  for (const filteredRun& run : runs) {
    SCOPED_TRACE(run.what);
    runLimits limits = run.ordinary ? ordinaryUser::limits() : runLimits();
    if (run.shim) limits = preloaded({}, limits);
    std::string seen;
    if (run.throughRunBinary) {
      setenv(syscallFilterVariable, run.settings, 1);
      seen = report("/proc/self/exe", {}, limits);
      unsetenv(syscallFilterVariable);
    } else {
      seen = report(QORV_SYSCALL_FILTER_PATH, {run.settings, helper()}, limits);
    }
    EXPECT_EQ(seen, expectedReport(run.faccessat2, run.statx, run.shim, unfiltered));
  }
}

TEST_F(syscallFilter, wrongSettingsAndMissingProgramsAreRefusedWithTheirMessage) {
  struct refusal {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string usage =
      "qorvSyscallFilter: usage: qorvSyscallFilter NAME=ERROR[,NAME=ERROR...] PROGRAM [ARGUMENT...]\n";
  const refusal refusals[] = {
      {{}, 126, usage},
      {{"statx=ENOSYS"}, 126, usage},
      {{"", "/bin/true"}, 126, "qorvSyscallFilter: setting \"\" is not NAME=ERROR\n"},
      {{"faccessat2", "/bin/true"}, 126, "qorvSyscallFilter: setting \"faccessat2\" is not NAME=ERROR\n"},
      {{"statx=ENOSYS,", "/bin/true"}, 126, "qorvSyscallFilter: setting \"\" is not NAME=ERROR\n"},
      {{"openat=ENOSYS", "/bin/true"},
       126,
       "qorvSyscallFilter: unknown system call \"openat\" in \"openat=ENOSYS\" (known: faccessat2, statx)\n"},
      {{"statx=EWHAT", "/bin/true"},
       126,
       "qorvSyscallFilter: unknown errno \"EWHAT\" in \"statx=EWHAT\" (known: ENOSYS, EPERM)\n"},
      {{"faccessat2=", "/bin/true"},
       126,
       "qorvSyscallFilter: unknown errno \"\" in \"faccessat2=\" (known: ENOSYS, EPERM)\n"},
      {{"statx=ENOSYS,faccessat2=EPERM,statx=EPERM", "/bin/true"},
       126,
       "qorvSyscallFilter: system call \"statx\" is set twice\n"},
      {{"statx=ENOSYS", at("missing")},
       127,
       "qorvSyscallFilter: cannot start " + at("missing") + ": No such file or directory\n"},
  };
  for (const refusal& each : refusals) {
    SCOPED_TRACE(testing::PrintToString(each.args));
    const capturedRun run = runBinary(QORV_SYSCALL_FILTER_PATH, each.args);
    EXPECT_EQ(run.status, each.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, each.message);
  }
}

}  // namespace
