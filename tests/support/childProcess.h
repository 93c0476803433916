#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Work done in a child process of the test, which ends with the work's
// result (exit status 0 for true, 1 for false) and leaves no core dump.
// GoogleTest's checks inside the child would be lost: the work tells its
// result by what it returns.

template <typename body>
pid_t startChild(body&& run) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    _exit(run() ? 0 : 1);
  }
  return child;
}

// The child's wait status.
inline int waitFor(pid_t child) {
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return status;
}

template <typename body>
int inChild(body&& run) {
  return waitFor(startChild(run));
}
