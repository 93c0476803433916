#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// What one run of a program left behind.
struct capturedRun {
  int status = -1;  // exit status; 128 + signal number when a signal ended it
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Runs runProgram in this process with the build's program name followed by
// args. Uses GoogleTest's stream capture, so the caller must not be capturing
// standard output or standard error itself at the time.
capturedRun runInProcess(const std::vector<std::string>& args);

// Limits the program starts with, as a full disk or an unlucky machine gives
// them.
struct runLimits {
  // The largest file the program may write (RLIMIT_FSIZE); negative: no limit
  // set. The captured standard output and error count too.
  long long fileSizeBytes = -1;
  // Ignore the signal that ends a process writing past the limit, so that the
  // write fails instead, as on a full disk.
  bool ignoreFileSizeSignal = false;
  // Seconds after which the alarm signal ends the program (0: none), so that
  // a run that would wait for ever fails instead.
  unsigned alarmSeconds = 0;
  // "NAME=value" entries added to the program's environment, a preloaded
  // library's settings say.
  std::vector<std::string> environment;
  // The user and group the program runs as (negative: this process's): a
  // test run as root tries the rules that hold for an ordinary user by
  // dropping to one.
  long long user = -1;
  long long group = -1;
  // The supplementary groups the program gets when it drops to the group
  // above; none when empty.
  std::vector<gid_t> supplementaryGroups = {};
};

// Set in the test process to settings of the launcher of
// tests/support/syscallFilter.cpp ("faccessat2=ENOSYS,statx=ENOSYS"), it
// makes runBinary start every program through that launcher, as on an older
// kernel or in a sandbox that lacks those calls. The program's environment
// does not carry it.
constexpr const char* syscallFilterVariable = "QORV_TEST_SYSCALL_FILTER";

// Starts the program at path with args (no shell, standard input from
// /dev/null, no core dump, this process's environment with the limits' own
// entries), in workingDir when it is not empty, and waits for
// it. With stdoutFile given, standard output goes to that file (opened for
// writing) instead of being captured.
capturedRun runBinary(const std::string& path, const std::vector<std::string>& args, const std::string& workingDir = "",
                      const std::string& stdoutFile = "", const runLimits& limits = runLimits());
