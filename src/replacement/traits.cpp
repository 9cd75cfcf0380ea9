// The access a copy starts with, and the traits it takes over from the file it replaces, read from the
// file's open handle and given through the copy's own handle, so that no
// symbolic link or swapped entry can redirect them: owner and group, the
// POSIX access ACL, user.DOSATTRIB and the permission bits. The read-only
// mark goes apart, once the copy holds its final name.
#include <cerrno>

#include <vector>

#include "base/failure.h"
#include "dosnames/dosnames.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "host/host.h"
#include "replacement/replacement.h"

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDosAttrib[] = "user.DOSATTRIB";

// An extended attribute of a handle: false when it has none or the file
// system keeps none. Other refusals raise 75.
bool AttributeOfHandle(int handle, const char* name, std::vector<char>& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::int64_t size = Host().fgetxattr(handle, name, nullptr, 0);
    if (size < 0) break;
    value.resize(static_cast<std::size_t>(size));
    const std::int64_t got = Host().fgetxattr(handle, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    // It grew between the two calls: ask again.
    if (errno != ERANGE) break;
  }
  if (errno == ENODATA || errno == ENOTSUP) return false;
  Raise(kPathAccessError, HostRefused(errno));
}

// Attributes the file system cannot hold are no refusal: there is nothing
// of them to hand on.
bool Unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

[[noreturn]] void TraitRefused(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  Raise(kPathAccessError, HostRefused(errno), file, line);
}

bool MarksReadOnly(const std::vector<char>& dosAttrib) {
  std::uint32_t attributes = 0;
  return ParseDosAttrib(std::string_view(dosAttrib.data(), dosAttrib.size()), &attributes) && (attributes & 0x01);
}

struct TraitHandles {
  int copy = -1, model = -1;
  FileFacts info{};  // the model's
};

TraitHandles HandlesOf(int number, int modelNumber) {
  TraitHandles handles;
  handles.copy = OpenFileOrRaise(number).handle;
  handles.model = OpenFileOrRaise(modelNumber).handle;
  if (Host().fstat(handles.model, &handles.info) != 0) TraitRefused();
  return handles;
}

void GiveTraits(int number, int modelNumber) {
  const TraitHandles handles = HandlesOf(number, modelNumber);
  const FileFacts& info = handles.info;
  // The owner first: a change of owner may clear set-id bits again. A run
  // that may not give them keeps its own (the run checks that before the
  // copy is made).
  if (Host().fchown(handles.copy, info.owner, info.group) != 0 && errno != EPERM) TraitRefused();
  std::vector<char> value;
  // The access ACL decides who else may use the file; a copy that inherited
  // one from the directory's default ACL loses it when the data file has none.
  if (AttributeOfHandle(handles.model, kAccessAcl, value)) {
    if (Host().fsetxattr(handles.copy, kAccessAcl, value.data(), value.size(), 0) != 0 && !Unsupported(errno)) {
      TraitRefused();
    }
  } else if (Host().fremovexattr(handles.copy, kAccessAcl) != 0 && errno != ENODATA && !Unsupported(errno)) {
    TraitRefused();
  }
  // A read-only DOSATTRIB waits for GiveReadOnlyMark; the copy's own was
  // removed when it was made.
  if (AttributeOfHandle(handles.model, kDosAttrib, value) && !MarksReadOnly(value) &&
      Host().fsetxattr(handles.copy, kDosAttrib, value.data(), value.size(), 0) != 0 && !Unsupported(errno)) {
    TraitRefused();
  }
  // The permission bits last (after the ACL, whose mask they set as the data
  // file's own bits show it), with the owner's write bit for now.
  if (Host().fchmod(handles.copy, (info.permissions & kAccessBits) | kOwnerWrite) != 0) TraitRefused();
}

ReadOnlyMark MarkOf(int handle) {
  FileFacts info{};
  if (Host().fstat(handle, &info) != 0) TraitRefused();
  ReadOnlyMark mark;
  std::vector<char> value;
  if (AttributeOfHandle(handle, kDosAttrib, value) && MarksReadOnly(value)) mark.dosAttrib.assign(value.data(), value.size());
  mark.ownerWrite = (info.permissions & kOwnerWrite) != 0;
  mark.permissionBits = info.permissions & kAccessBits;
  return mark;
}

void GiveMark(int handle, const ReadOnlyMark& mark) {
  // The attribute before the bits: without the owner's write bit an
  // ordinary user may no longer set it.
  if (!mark.dosAttrib.empty() &&
      Host().fsetxattr(handle, kDosAttrib, mark.dosAttrib.data(), mark.dosAttrib.size(), 0) != 0 &&
      !Unsupported(errno)) {
    TraitRefused();
  }
  if (!mark.ownerWrite && Host().fchmod(handle, static_cast<std::uint32_t>(mark.permissionBits)) != 0) TraitRefused();
}

}  // namespace

void GiveFileTraits(int number, int modelNumber) {
  DuringOperationOn(kTraitsWords, number, [&] { GiveTraits(number, modelNumber); });
}

ReadOnlyMark ReadOnlyMarkOf(int number) {
  return DuringOperationOn(kTraitsWords, number, [&] { return MarkOf(OpenFileOrRaise(number).handle); });
}

void GiveReadOnlyMark(int number, const ReadOnlyMark& mark) {
  DuringOperationOn(kTraitsWords, number, [&] { GiveMark(OpenFileOrRaise(number).handle, mark); });
}

void LimitCopyAccess(int number, int modelNumber) {
  DuringOperationOn(kLimitAccessWords, number, [&] {
    const OpenFileEntry& entry = OpenFileOrRaise(number);
    const OpenFileEntry& model = OpenFileOrRaise(modelNumber);
    // From the data file's handle: no name, so no link or swapped entry, can
    // lend the copy a wider access than the file it holds.
    FileFacts info{};
    if (Host().fstat(model.handle, &info) != 0) Raise(kPathAccessError, HostRefused(errno));
    // Readable by no one the data file keeps out, and always writable by its
    // owner: a copy that stays behind can be deleted by the next run.
    if (Host().fchmod(entry.handle, (info.permissions & kAccessBits) | 0600) != 0) Raise(kPathAccessError, HostRefused(errno));
  });
}
