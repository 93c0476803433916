#pragma once

#include <signal.h>

// Every signal held back for as long as this object lives, then let through
// as before: around the steps a signal must not cut in two (a file coming
// into being or renamed while its name is recorded for removal, a copy into
// an earlier file). SIGKILL and SIGSTOP cannot be held.
class signalsHeld {
public:
  signalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
  }
  ~signalsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
  signalsHeld(const signalsHeld&) = delete;
  signalsHeld& operator=(const signalsHeld&) = delete;

private:
  sigset_t before;
};
