#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/childProcess.h"
#include "tests/support/runCapture.h"

// The rules that hold for an ordinary user (read-only files and folders,
// groups the user is not in) do not hold for root, who may write anything.
// A test run as root tries them by dropping to such a user: nobody, uid and
// gid 65534, with no supplementary groups; run as an ordinary user, the
// test takes that user as it is.
namespace ordinaryUser {

constexpr uid_t nobody = 65534;

inline bool runningAsRoot() { return geteuid() == 0; }

// The user a test's work runs as, and the group.
inline uid_t user() { return runningAsRoot() ? nobody : geteuid(); }
inline gid_t group() { return runningAsRoot() ? static_cast<gid_t>(nobody) : getegid(); }

// Gives the folder and everything in it to that user, so that it may work
// there.
inline void handOver(const std::filesystem::path& folder) {
  if (!runningAsRoot()) return;
  (void)lchown(folder.c_str(), user(), group());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    (void)lchown(entry.path().c_str(), user(), group());
}

// The limits of a program run as that user (see runLimits).
inline runLimits limits(runLimits base = runLimits()) {
  if (runningAsRoot()) {
    base.user = user();
    base.group = group();
  }
  return base;
}

// Runs `work` in a child process as that user; true when it returned true.
template <typename body>
bool runAs(body&& work) {
  const int status = inChild([&work] {
    if (runningAsRoot() && (setgroups(0, nullptr) != 0 || setresgid(group(), group(), group()) != 0 ||
                            setresuid(user(), user(), user()) != 0))
      _exit(126);
    return work();
  });
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace ordinaryUser
