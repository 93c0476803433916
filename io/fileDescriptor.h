#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

// A file descriptor owned by one object and closed when it goes.
class fileDescriptor {
public:
  fileDescriptor() = default;
  explicit fileDescriptor(int fd) : value(fd) {}
  ~fileDescriptor() {
    if (value >= 0) ::close(value);
  }
  fileDescriptor(const fileDescriptor&) = delete;
  fileDescriptor& operator=(const fileDescriptor&) = delete;
  fileDescriptor(fileDescriptor&& other) noexcept : value(other.value) { other.value = -1; }
  fileDescriptor& operator=(fileDescriptor&& other) noexcept {
    if (this != &other) {
      if (value >= 0) ::close(value);
      value = other.value;
      other.value = -1;
    }
    return *this;
  }

  int get() const { return value; }
  bool valid() const { return value >= 0; }
  // Closes it now; false when closing reports a failure (a network file
  // system may report a failed write only then).
  bool closeNow() {
    const int result = ::close(value);
    value = -1;
    return result == 0;
  }

private:
  int value = -1;
};

// The file open at `fd` opened again with `flags`, through the process file
// system: the very file the descriptor holds, whatever its name names now.
// Not valid when that fails, with errno ENOENT where /proc is not mounted.
inline fileDescriptor reopenedThroughProc(int fd, int flags) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return fileDescriptor(open(self.c_str(), flags | O_CLOEXEC));
}
