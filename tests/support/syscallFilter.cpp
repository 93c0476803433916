// Starts a program under a seccomp filter that answers chosen system calls
// with a chosen errno and lets every other call through: ENOSYS as a kernel
// that lacks the call answers, EPERM as a container's sandbox that refuses
// it. The tests start the programs through it to show that the outputs do
// not depend on calls of newer kernels.
//
//   qorvSyscallFilter faccessat2=ENOSYS,statx=ENOSYS PROGRAM [ARGUMENT...]
//
// The program gets its arguments (PROGRAM first) and this process's
// environment unchanged. Wrong settings, or a filter that cannot be
// installed, end this with status 126 and a message; a program that cannot
// be started, with 127.
//
// Linked statically: a library the tests preload reaches the program through
// the environment and runs nothing in here.
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Older headers lack it; its number is the same on both architectures.
#ifndef SYS_faccessat2
#define SYS_faccessat2 439
#endif

namespace {

const char* const self = "qorvSyscallFilter";

// The system-call numbers below are those of the architecture this is built
// for, which the filter checks every call against.
#if defined(__x86_64__)
const unsigned architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
const unsigned architecture = AUDIT_ARCH_AARCH64;
#else
const unsigned architecture = 0;
#endif

struct namedNumber {
  const char* name;
  long number;
};

// The calls a setting may name, and the answers it may give.
const namedNumber calls[] = {{"faccessat2", SYS_faccessat2}, {"statx", SYS_statx}};
const namedNumber errors[] = {{"ENOSYS", ENOSYS}, {"EPERM", EPERM}};

[[noreturn]] void refuse(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", self, message.c_str());
  std::exit(126);
}

template <size_t count>
const namedNumber* find(const namedNumber (&table)[count], const std::string& name) {
  for (const namedNumber& entry : table)
    if (name == entry.name) return &entry;
  return nullptr;
}

template <size_t count>
std::string names(const namedNumber (&table)[count]) {
  std::string text;
  for (const namedNumber& entry : table) text += (text.empty() ? "" : ", ") + std::string(entry.name);
  return text;
}

struct answer {
  long call;
  int error;
};

// "name=ERROR[,name=ERROR...]", each call named once.
std::vector<answer> parse(const std::string& settings) {
  std::vector<answer> answers;
  std::vector<std::string> named;
  size_t start = 0;
  while (true) {
    const size_t end = settings.find(',', start);
    const std::string setting = settings.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t equals = setting.find('=');
    if (equals == std::string::npos) refuse("setting \"" + setting + "\" is not NAME=ERROR");
    const std::string callName = setting.substr(0, equals);
    const std::string errorName = setting.substr(equals + 1);
    const namedNumber* call = find(calls, callName);
    if (call == nullptr)
      refuse("unknown system call \"" + callName + "\" in \"" + setting + "\" (known: " + names(calls) + ")");
    const namedNumber* error = find(errors, errorName);
    if (error == nullptr)
      refuse("unknown errno \"" + errorName + "\" in \"" + setting + "\" (known: " + names(errors) + ")");
    for (const std::string& earlier : named)
      if (earlier == callName) refuse("system call \"" + callName + "\" is set twice");
    named.push_back(callName);
    answers.push_back({call->number, static_cast<int>(error->number)});
    if (end == std::string::npos) return answers;
    start = end + 1;
  }
}

// A call of another architecture is never let through: its numbers mean
// other calls.
std::vector<sock_filter> program(const std::vector<answer>& answers) {
  std::vector<sock_filter> code = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const answer& each : answers) {
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(each.call), 0, 1));
    code.push_back(
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(each.error) & SECCOMP_RET_DATA)));
  }
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) refuse("usage: qorvSyscallFilter NAME=ERROR[,NAME=ERROR...] PROGRAM [ARGUMENT...]");
  if (architecture == 0) refuse("knows the system calls of x86_64 and aarch64 only");
  std::vector<sock_filter> code = program(parse(argv[1]));
  const sock_fprog filter = {static_cast<unsigned short>(code.size()), code.data()};
  // Without it only a privileged process may install a filter; the program
  // gains nothing by it, since it runs no set-user-ID binary.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) refuse(std::string("cannot set no_new_privs: ") + strerror(errno));
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0)
    refuse(std::string("cannot install the filter: ") + strerror(errno));
  execv(argv[2], argv + 2);
  std::fprintf(stderr, "%s: cannot start %s: %s\n", self, argv[2], strerror(errno));
  return 127;
}
