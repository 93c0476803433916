// The users a test run as root drops to: the user, group and supplementary
// groups that a program started by runBinary and the work done by the
// helpers of tests/support/ordinaryUser.h get.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/ordinaryUser.h"
#include "tests/support/runCapture.h"

namespace {

using namespace ordinaryUser;

TEST(ordinaryUser, programsGetTheUserGroupAndSupplementaryGroupsOfTheirLimits) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root can become another user";
  struct userRun {
    const char* what;
    runLimits limits;
    std::string ids;  // id -u, id -g, id -G
  };
  const userRun runs[] = {
      {"the ordinary user", limits(), "65534\n65534\n65534\n"},
      {"nobody in the shared group", inSharedGroup(nobody), "65534\n65534\n65534 3000\n"},
      {"the second user in the shared group", inSharedGroup(secondUser), "65532\n65532\n65532 3000\n"},
  };
  for (const userRun& run : runs) {
    SCOPED_TRACE(run.what);
    const capturedRun ran = runBinary("/bin/sh", {"-c", "id -u; id -g; id -G"}, "/", "", run.limits);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, run.ids);
    EXPECT_EQ(ran.err, "");
  }
}

// Whether this process is `user` of `group` with exactly `groups`.
bool runsAs(uid_t user, gid_t group, const std::vector<gid_t>& groups) {
  std::vector<gid_t> held(64);
  const int count = getgroups(static_cast<int>(held.size()), held.data());
  if (count < 0) return false;
  held.resize(static_cast<size_t>(count));
  return getuid() == user && geteuid() == user && getgid() == group && getegid() == group && held == groups;
}

TEST(ordinaryUser, workRunsAsTheUserAndGroupsItsHelperNames) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root can become another user";
  using work = std::function<bool()>;
  struct workRun {
    const char* what;
    std::function<bool(const work&)> start;
    uid_t user;
    gid_t group;
    std::vector<gid_t> groups;
  };
  const workRun runs[] = {
      {"the ordinary user", [](const work& body) { return runAs(body); }, nobody, nobody, {}},
      {"nobody in the shared group",
       [](const work& body) { return runInSharedGroupAs(nobody, body); },
       nobody,
       nobody,
       {sharedGroup}},
      {"the second user in the shared group",
       [](const work& body) { return runInSharedGroupAs(secondUser, body); },
       secondUser,
       secondUser,
       {sharedGroup}},
  };
  for (const workRun& run : runs) {
    SCOPED_TRACE(run.what);
    EXPECT_TRUE(run.start([&run] { return runsAs(run.user, run.group, run.groups); }));
  }
}

}  // namespace
