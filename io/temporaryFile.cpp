#include "io/temporaryFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/signalsHeld.h"

namespace {

// The temporary files a signal handler must remove: fixed buffers, since the
// handler may touch nothing else. A name that does not fit, or a file beyond
// the slots, is still removed on every other path, only not by a signal.
// Each file carries the process that made it: a child forked meanwhile
// inherits the handler and the slots, and must not remove its parent's file
// if it dies before it execs.
struct pendingFile {
  volatile sig_atomic_t used;
  pid_t owner;
  int folder;
  char name[256];
};
constexpr int slotCount = 8;
pendingFile pending[slotCount];

extern "C" void removeTemporariesAndDie(int signalNumber) {
  const pid_t self = getpid();
  for (pendingFile& file : pending)
    if (file.used != 0 && file.owner == self) unlinkat(file.folder, file.name, 0);
  // The handler was reset on entry and the signal is blocked while it runs,
  // so the signal raised again ends the process, as it would have without
  // us, once this handler returns.
  raise(signalNumber);
}

// The signals whose default action ends the process and that can be caught;
// the real-time ones the C library leaves free are added where they are set.
constexpr int endingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The handlers are installed while any temporary file exists; nested writes
// share them.
int activeTemporaries = 0;
struct sigaction earlierAction[NSIG];
bool handlerInstalled[NSIG];

void installHandler(int signalNumber) {
  if (signalNumber <= 0 || signalNumber >= NSIG) return;
  struct sigaction current {};
  if (sigaction(signalNumber, nullptr, &current) != 0) return;
  // Only a signal left at its default ends the process; an ignored one and
  // a handler of someone else's stay as they are.
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction cleaning {};
  cleaning.sa_handler = removeTemporariesAndDie;
  sigfillset(&cleaning.sa_mask);
  cleaning.sa_flags = SA_RESETHAND | SA_ONSTACK;
  if (sigaction(signalNumber, &cleaning, &earlierAction[signalNumber]) == 0) handlerInstalled[signalNumber] = true;
}

// A stack overflow raises SIGSEGV with no stack left to run the handler on,
// so the handler gets a stack of its own while any temporary file exists.
// One the process already has (a sanitizer sets one) is used as it is. Ours
// is allocated once and kept for later writes, never freed while in use;
// SIGSTKSZ is meant for a handler that does next to nothing, ours calls into
// the C library, and an instrumented build needs more.
char* ownStack = nullptr;
size_t ownStackBytes = 0;
bool ownStackInstalled = false;
stack_t earlierStack;

void installAlternateStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  if (ownStack == nullptr) {
    const size_t bytes = std::max<size_t>(SIGSTKSZ, 65536);
    ownStack = static_cast<char*>(std::malloc(bytes));
    if (ownStack == nullptr) return;
    ownStackBytes = bytes;
  }
  stack_t ours{};
  ours.ss_sp = ownStack;
  ours.ss_size = ownStackBytes;
  if (sigaltstack(&ours, &earlierStack) == 0) ownStackInstalled = true;
}

void restoreAlternateStack() {
  if (!ownStackInstalled) return;
  ownStackInstalled = false;
  // A stack the body set up meanwhile stays.
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == ownStack) sigaltstack(&earlierStack, nullptr);
}

void installHandlers() {
  if (activeTemporaries++ > 0) return;
  installAlternateStack();
  for (const int signalNumber : endingSignals) installHandler(signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) installHandler(signalNumber);
}

void restoreHandlers() {
  if (--activeTemporaries > 0) return;
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
    if (handlerInstalled[signalNumber]) {
      // A disposition the body set during the write is the body's choice
      // and stays; only our own handler is taken back.
      struct sigaction current {};
      if (sigaction(signalNumber, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
          current.sa_handler == removeTemporariesAndDie)
        sigaction(signalNumber, &earlierAction[signalNumber], nullptr);
      handlerInstalled[signalNumber] = false;
    }
  restoreAlternateStack();
}

int registerPending(int folder, const std::string& name) {
  if (name.size() >= sizeof pending[0].name) return -1;
  for (int k = 0; k < slotCount; ++k)
    if (pending[k].used == 0) {
      pending[k].owner = getpid();
      pending[k].folder = folder;
      std::memcpy(pending[k].name, name.c_str(), name.size() + 1);
      pending[k].used = 1;
      return k;
    }
  return -1;
}

// Six letters or digits, as mkstemp draws them.
std::string randomEnding() {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet: the clock and the process make names that differ
    // between attempts and between processes.
    static unsigned long long counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long mixed = static_cast<unsigned long long>(now.tv_nsec) ^
                               (static_cast<unsigned long long>(getpid()) << 32) ^ (++counter * 0x9e3779b97f4a7c15ull);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mixed);
      mixed = mixed * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  std::string ending;
  for (const unsigned char byte : bytes) ending += letters[byte % (sizeof letters - 1)];
  return ending;
}

// Long names are cut to leave room for the ending within the 255 bytes a
// name may have.
constexpr size_t keptNameBytes = 200;
// Names already taken are drawn again; this many taken in a row means
// something else is wrong.
constexpr int nameAttempts = 100;

}  // namespace

temporaryFile::temporaryFile(int folderDescriptor, const std::string& finalName, mode_t mode)
    : folder(folderDescriptor) {
  installHandlers();
  const std::string stem = "." + finalName.substr(0, keptNameBytes) + ".";
  creationError = EEXIST;
  for (int attempt = 0; attempt < nameAttempts && creationError == EEXIST; ++attempt) {
    name = stem + randomEnding();
    const signalsHeld held;
    // Readable too, so that a finished file can be copied where it cannot
    // be renamed, rather than written again.
    fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) {
      creationError = 0;
      slot = registerPending(folder, name);
    } else {
      creationError = errno;
    }
  }
}

temporaryFile::~temporaryFile() {
  if (fd >= 0) ::close(fd);
  discard();
  restoreHandlers();
}

bool temporaryFile::close() {
  const int result = ::close(fd);
  fd = -1;
  return result == 0;
}

int temporaryFile::renameOnto(const std::string& finalName) {
  const signalsHeld held;
  if (renameat(folder, name.c_str(), folder, finalName.c_str()) != 0) return errno;
  settled = true;
  if (slot >= 0) pending[slot].used = 0;
  return 0;
}

bool temporaryFile::discard() {
  if (!made() || settled) return true;
  const signalsHeld held;
  // A file that cannot be removed (its folder made read-only or immutable
  // meanwhile) stays pending, for the signal handler and the destructor.
  if (unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
    lastRemovalError = errno;
    return false;
  }
  settled = true;
  if (slot >= 0) pending[slot].used = 0;
  return true;
}
