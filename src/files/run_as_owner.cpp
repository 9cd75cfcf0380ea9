// A run as root takes its orders only from a configuration file that root
// can trust. A file of another user's makes the run that user before it is
// opened (its uid, its groups, for good), so the configuration can make the
// run read, write or create only what its owner could; a file of root's
// that others may write is refused, since whoever may write it could name
// any file of root's as the log.
#include <cerrno>

#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "files/host_places.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "host/host.h"

namespace {

constexpr std::string_view kBecomeWords = "cannot give up root for the owner of {role} {file}: {reason}";

// The POSIX access ACL as Linux stores it: a 4-byte version, then entries
// of a 16-bit tag, 16-bit permissions and a 32-bit id, little-endian.
constexpr std::uint16_t kAclUser = 0x02, kAclGroupObject = 0x04, kAclGroup = 0x08, kAclMask = 0x10;
constexpr std::uint16_t kAclWrite = 0x02;

std::uint16_t Little16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

// Whether an entry of the file's access ACL lets someone other than its
// owner write it (named users and groups and the owning group, as far as
// the mask lets them). An ACL that cannot be read whole counts as one that
// grants it.
bool AclGrantsOthersWrite(const std::string& hostPath) {
  unsigned char value[4096];
  const std::int64_t length = Host().getxattr(hostPath.c_str(), "system.posix_acl_access", value, sizeof value);
  if (length < 0) return errno == ERANGE;
  std::uint16_t mask = 0x07;
  for (std::int64_t at = 4; at + 8 <= length; at += 8) {
    if (Little16(value + at) == kAclMask) mask = Little16(value + at + 2);
  }
  for (std::int64_t at = 4; at + 8 <= length; at += 8) {
    const std::uint16_t tag = Little16(value + at);
    if ((tag == kAclUser || tag == kAclGroup || tag == kAclGroupObject) && (Little16(value + at + 2) & mask & kAclWrite)) {
      return true;
    }
  }
  return false;
}

bool OthersMayWrite(const std::string& hostPath, const FileFacts& info) {
  return (info.permissions & (kGroupWrite | kOthersWrite)) != 0 || AclGrantsOthersWrite(hostPath);
}

// Gives up root for good: the groups first (root alone may change them),
// then the group, then the user, each real, effective and saved alike.
void BecomeUser(UserId user, GroupId fileGroup) {
  GroupId group = fileGroup;
  std::vector<GroupId> groups;
  if (!Host().userGroups(user, &group, &groups)) {
    group = fileGroup;
    groups = {fileGroup};
  }
  if (Host().setgroups(groups) != 0 || Host().setresgid(group) != 0 || Host().setresuid(user) != 0) {
    Raise(kPathAccessError, HostRefused(errno));
  }
  // No way back: a process that could become root again gave up nothing.
  if (Host().geteuid() != user || Host().setresuid(0) == 0) {
    Raise(kPathAccessError, Because("the process could still become root again"));
  }
}

struct Judged {
  bool known = false;
  FileFacts info{};
};

// Before the opening: whose file the run takes its orders from.
Judged JudgeBeforeOpening(std::string_view path) {
  Judged judged;
  if (Host().geteuid() != 0) return judged;
  const HostLocation where = LocateToAct(CanonicalPath(path));
  // A link or a missing file: the opening refuses it, as it would anyway.
  if (where.directoryMissing || !where.exists || where.info.kind == FileKind::SymbolicLink) return judged;
  judged.known = true;
  judged.info = where.info;
  if (where.info.owner == 0) {
    if (OthersMayWrite(where.hostPath, where.info)) {
      Raise(kPathAccessError,
            Because("others may write it, and a run as root takes no orders from a file that others may write"));
    }
    return judged;
  }
  DuringOperation(kBecomeWords, path, [&] { BecomeUser(where.info.owner, where.info.group); });
  return judged;
}

}  // namespace

void OpenAsOrdersFile(std::string_view path, int number) {
  const Judged judged = DuringOperation(kOpenWords, path, [&] { return JudgeBeforeOpening(path); });
  OpenFile(path, number, FileMode::TextRead);
  if (!judged.known) return;
  // The file judged is the file opened, or nothing is read from it.
  DuringOperation(kOpenWords, path, [&] {
    FileFacts opened{};
    const OpenFileEntry& entry = OpenFileOrRaise(number);
    if (Host().fstat(entry.handle, &opened) != 0 || opened.device != judged.info.device ||
        opened.inode != judged.info.inode) {
      DropOpenFile(number);
      Raise(kPathAccessError, Because("another file took its name while it was opened"));
    }
  });
}
