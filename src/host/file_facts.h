// What the host tells of a file, in the system's own terms: its kind, who
// it is (device and inode), its size and time, its owner and its permission
// bits. The host table gives these for a handle or a path; the rooms above
// never see the host's own records.
#pragma once

#include <cstdint>

// A user's and a group's number on the host.
using UserId = std::uint32_t;
using GroupId = std::uint32_t;

enum class FileKind { Regular, Directory, SymbolicLink, Fifo, CharacterDevice, BlockDevice, Socket, Other };

struct FileFacts {
  FileKind kind = FileKind::Other;
  std::uint64_t device = 0;  // the device of the file system that holds it
  // The same device's major and minor numbers (as the kernel lists locks).
  std::uint32_t deviceMajor = 0, deviceMinor = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;  // its names (hard links)
  std::int64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::uint32_t permissions = 0;  // the permission bits below, set-id and sticky bits included
  UserId owner = 0;
  GroupId group = 0;
};

// The permission bits, as every Unix numbers them.
constexpr std::uint32_t kOwnerRead = 0400, kOwnerWrite = 0200;
constexpr std::uint32_t kGroupRead = 0040, kGroupWrite = 0020;
constexpr std::uint32_t kOthersWrite = 0002;
// Read, write and search for owner, group and others, without the set-id
// and sticky bits.
constexpr std::uint32_t kAccessBits = 0777;
