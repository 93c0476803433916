#include "tests/support/runCapture.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/program.h"
#include "core/sizeInt.h"

namespace {

// argv as main receives it: mutable texts, the program name first, a null last.
struct argumentVector {
  explicit argumentVector(const std::string& name, const std::vector<std::string>& args) {
    texts.push_back(name);
    texts.insert(texts.end(), args.begin(), args.end());
    for (std::string& text : texts) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
  }
  int count() const { return static_cast<int>(texts.size()); }

  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

std::string tempFile(int& fd) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/runCaptureXXXXXX";
  fd = mkstemp(&pattern[0]);
  if (fd < 0) throw std::runtime_error("cannot create a capture file in " + pattern);
  return pattern;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

capturedRun runInProcess(const std::vector<std::string>& args) {
  argumentVector argv(programName, args);
  capturedRun run;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.status = runProgram(argv.count(), argv.pointers.data());
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

capturedRun runBinary(const std::string& path, const std::vector<std::string>& args, const std::string& workingDir,
                      const std::string& stdoutFile, const runLimits& limits) {
  // Filtered runs start the launcher, which starts the program with the
  // settings' calls answered by their errno. The launcher's own
  // /proc/self/exe would name the launcher: the binary meant is this one.
  const char* filter = std::getenv(syscallFilterVariable);
  const bool filtered = filter != nullptr && *filter != '\0';
  std::vector<std::string> launch;
  if (filtered) {
    launch = {filter, path == "/proc/self/exe" ? std::filesystem::read_symlink(path).string() : path};
    launch.insert(launch.end(), args.begin(), args.end());
  }
  argumentVector argv(filtered ? QORV_SYSCALL_FILTER_PATH : path, filtered ? launch : args);
  int outFd = -1;
  int errFd = -1;
  const std::string outPath = tempFile(outFd);
  const std::string errPath = tempFile(errFd);

  // Made before the fork: the child of a process with threads may only make
  // the calls that are safe in a signal handler.
  // An entry of the limits replaces this process's entry of its name. The
  // filter's settings reach the launcher as its argument, not the program:
  // a test binary re-executed by a test does not filter its own runs again.
  const std::string filterEntry = std::string(syscallFilterVariable) + "=";
  const auto setByLimits = [&limits, &filterEntry](const std::string& entry) {
    if (entry.compare(0, filterEntry.size(), filterEntry) == 0) return true;
    for (const std::string& own : limits.environment)
      if (entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0) return true;
    return false;
  };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!setByLimits(*entry)) environment.emplace_back(*entry);
  environment.insert(environment.end(), limits.environment.begin(), limits.environment.end());
  std::vector<char*> environmentPointers;
  for (std::string& entry : environment) environmentPointers.push_back(&entry[0]);
  environmentPointers.push_back(nullptr);

  std::fflush(nullptr);  // nothing buffered in this process may reach the child
  const pid_t child = fork();
  if (child == 0) {
    const int nullFd = open("/dev/null", O_RDONLY);
    const int toFd = stdoutFile.empty() ? outFd : open(stdoutFile.c_str(), O_WRONLY);
    if (nullFd < 0 || toFd < 0 || dup2(nullFd, 0) < 0 || dup2(toFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(126);
    // Only root can drop to another user; a run asked to be this process's
    // own user and group needs nothing done.
    const bool root = geteuid() == 0;
    if (limits.group >= 0 && (root || static_cast<gid_t>(limits.group) != getegid())) {
      const gid_t group = static_cast<gid_t>(limits.group);
      const std::vector<gid_t>& groups = limits.supplementaryGroups;
      if (setgroups(groups.size(), groups.data()) != 0 || setresgid(group, group, group) != 0) _exit(126);
    }
    if (limits.user >= 0 && (root || static_cast<uid_t>(limits.user) != geteuid())) {
      const uid_t user = static_cast<uid_t>(limits.user);
      if (setresuid(user, user, user) != 0) _exit(126);
    }
    // Entered as that user, who must be let in.
    if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(126);
    const rlimit noCore = {0, 0};
    if (setrlimit(RLIMIT_CORE, &noCore) != 0) _exit(126);
    if (limits.fileSizeBytes >= 0) {
      const rlim_t bytes = static_cast<rlim_t>(limits.fileSizeBytes);
      const rlimit fileSize = {bytes, bytes};
      if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(126);
    }
    // An ignored signal stays ignored across exec.
    if (limits.ignoreFileSizeSignal) signal(SIGXFSZ, SIG_IGN);
    // A pending alarm is kept across exec.
    if (limits.alarmSeconds > 0) alarm(limits.alarmSeconds);
    execve(argv.pointers[0], argv.pointers.data(), environmentPointers.data());
    _exit(127);
  }
  close(outFd);
  close(errFd);

  capturedRun run;
  int waitStatus = 0;
  if (child > 0 && waitpid(child, &waitStatus, 0) == child) {
    if (WIFEXITED(waitStatus)) {
      run.status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
      run.status = 128 + WTERMSIG(waitStatus);
    }
  }
  run.out = slurp(outPath);
  run.err = slurp(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return run;
}
