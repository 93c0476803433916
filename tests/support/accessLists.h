#pragma once

#include <sys/types.h>
#include <sys/xattr.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Access control lists and attributes as the kernel keeps them, for the
// tests of what a replaced file keeps.
namespace accessLists {

constexpr const char* accessListName = "system.posix_acl_access";
constexpr uint32_t userObject = 0x01, namedUser = 0x02, groupObject = 0x04, maskEntry = 0x10, otherEntry = 0x20;
constexpr uint32_t noId = 0xffffffffu;

// The list's bytes: a version, then entries of a tag, permissions and an
// id, sorted by tag.
inline std::string accessList(const std::vector<std::array<uint32_t, 3>>& entries) {
  std::string bytes(4, '\0');
  bytes[0] = 2;
  for (const auto& [tag, permissions, id] : entries) {
    const uint16_t head[2] = {static_cast<uint16_t>(tag), static_cast<uint16_t>(permissions)};
    bytes.append(reinterpret_cast<const char*>(head), sizeof head);
    bytes.append(reinterpret_cast<const char*>(&id), sizeof id);
  }
  return bytes;
}

// The value of an attribute, or "(none)".
inline std::string attribute(const std::string& path, const char* name) {
  char value[1024];
  const ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("(none)") : std::string(value, static_cast<size_t>(n));
}

}  // namespace accessLists
