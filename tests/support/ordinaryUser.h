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

// Two ordinary users of one group, as in a lab whose members share a
// folder of that group: nobody and a second user, uid and gid 65532, each
// with the shared group 3000 as its one supplementary group. Only root can
// become them.
constexpr uid_t secondUser = 65532;
constexpr gid_t sharedGroup = 3000;

// The user's own group: nobody's is 65534, the second user's 65532.
inline gid_t ownGroup(uid_t member) { return static_cast<gid_t>(member); }

// The limits of a program run as `member` (nobody or secondUser) in the
// shared group (see runLimits).
inline runLimits inSharedGroup(uid_t member, runLimits base = runLimits()) {
  base.user = member;
  base.group = ownGroup(member);
  base.supplementaryGroups = {sharedGroup};
  return base;
}

// Runs `work` in a child process as `member` in the shared group; true when
// it returned true.
template <typename body>
bool runInSharedGroupAs(uid_t member, body&& work) {
  const int status = inChild([member, &work] {
    const gid_t groups[] = {sharedGroup};
    if (setgroups(1, groups) != 0 || setresgid(ownGroup(member), ownGroup(member), ownGroup(member)) != 0 ||
        setresuid(member, member, member) != 0)
      _exit(126);
    return work();
  });
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace ordinaryUser
