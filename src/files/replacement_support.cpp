// What a safe replacement of a file needs from the file services: who a file
// is (to notice that it changed), the access its copy starts with and the
// traits it hands on to it, and flushing a file and a directory to the disk.
#include <errno.h>
#include <fcntl.h>

#include <exception>
#include <vector>

#include "base/failure.h"
#include "files/files_internal.h"
#include "host/host.h"

namespace {

FileIdentity IdentityOf(const struct stat& info) {
  FileIdentity identity;
  identity.known = true;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modifiedNanoseconds =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return identity;
}

// The host path of an existing file, or 53 / 76.
HostLocation ExistingFile(std::string_view path) {
  const HostLocation where = LocateOnHost(CanonicalPath(path));
  if (where.directoryMissing || !where.exists) {
    NoteReason(where.directoryMissing ? "a directory of the path does not exist" : "no such file");
    Raise(where.directoryMissing ? kPathNotFound : kFileNotFound);
  }
  return where;
}

void FlushHandle(int handle, bool fullDiskCounts) {
  if (Host().fsync(handle) == 0) {
    Host().close(handle);
    return;
  }
  const int error = errno;
  NoteHostError(error);
  Host().close(handle);
  // A directory on a file system that cannot flush one has nothing to lose.
  if (!fullDiskCounts && error == EINVAL) return;
  Raise(fullDiskCounts && (error == ENOSPC || error == EDQUOT) ? kDiskFull : kPathAccessError);
}

}  // namespace

FileIdentity IdentityOfOpenFile(int number) {
  BeginNoteOfNumber(FileOperation::Identity, number);
  const OpenFileEntry& entry = OpenFileOrRaise(number);
  struct stat info {};
  if (Host().fstat(entry.handle, &info) != 0) {
    NoteHostError(errno);
    Raise(kPathAccessError);
  }
  return IdentityOf(info);
}

FileIdentity IdentityOfPath(std::string_view path) {
  BeginNote(FileOperation::Identity, path);
  const HostLocation where = LocateOnHost(CanonicalPath(path));
  struct stat info {};
  if (where.directoryMissing || !where.exists || Host().stat(where.hostPath.c_str(), &info) != 0) return {};
  return IdentityOf(info);
}

void LimitCopyAccess(int number, int modelNumber) {
  BeginNoteOfNumber(FileOperation::LimitAccess, number);
  const OpenFileEntry& entry = OpenFileOrRaise(number);
  const OpenFileEntry& model = OpenFileOrRaise(modelNumber);
  // From the data file's handle: no name, so no link or swapped entry, can
  // lend the copy a wider access than the file it holds.
  struct stat info {};
  if (Host().fstat(model.handle, &info) != 0) {
    NoteHostError(errno);
    Raise(kPathAccessError);
  }
  // Readable by no one the data file keeps out, and always writable by its
  // owner: a copy that stays behind can be deleted by the next run.
  if (Host().fchmod(entry.handle, (info.st_mode & 0777) | 0600) != 0) {
    NoteHostError(errno);
    Raise(kPathAccessError);
  }
}

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDosAttrib[] = "user.DOSATTRIB";

// An extended attribute of a handle: false when it has none or the file
// system keeps none. Other refusals raise 75.
bool AttributeOfHandle(int handle, const char* name, std::vector<char>& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = Host().fgetxattr(handle, name, nullptr, 0);
    if (size < 0) break;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = Host().fgetxattr(handle, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    // It grew between the two calls: ask again.
    if (errno != ERANGE) break;
  }
  if (errno == ENODATA || errno == ENOTSUP) return false;
  NoteHostError(errno);
  Raise(kPathAccessError);
}

// Attributes the file system cannot hold are no refusal: there is nothing
// of them to hand on.
bool Unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

[[noreturn]] void TraitRefused() {
  NoteHostError(errno);
  Raise(kPathAccessError);
}

bool MarksReadOnly(const std::vector<char>& dosAttrib) {
  std::uint32_t attributes = 0;
  return ParseDosAttrib(std::string_view(dosAttrib.data(), dosAttrib.size()), &attributes) && (attributes & 0x01);
}

struct TraitHandles {
  int copy = -1, model = -1;
  struct stat info {};  // the model's
};

TraitHandles HandlesOf(int number, int modelNumber) {
  BeginNoteOfNumber(FileOperation::Traits, number);
  TraitHandles handles;
  handles.copy = OpenFileOrRaise(number).handle;
  handles.model = OpenFileOrRaise(modelNumber).handle;
  if (Host().fstat(handles.model, &handles.info) != 0) TraitRefused();
  return handles;
}

int LinkRefusalCode(int error) {
  switch (error) {
    case EEXIST:
      return kFileAlreadyExists;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EXDEV:
      return kRenameAcrossDisks;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    default:
      return kPathAccessError;
  }
}

// The two ends of a link or a replacing rename, checked as RenameFile checks
// them; a target that exists is refused only when asked.
struct TwoNames {
  HostLocation source, target;
};
TwoNames LocateTwoNames(std::string_view path, std::string_view newPath, bool targetMustBeFree) {
  const Bytes from = CanonicalPath(path);
  CurrentNote().dosPath = from;
  const Bytes to = CanonicalPath(newPath);
  CurrentNote().newPath = to;
  if (HasWildcard(LastComponentOf(from)) || HasWildcard(LastComponentOf(to))) {
    NoteReason("a file name with a wildcard names no file");
    Raise(kBadFileName);
  }
  if (from[0] != to[0]) {
    NoteReason("the names lie on two drives");
    Raise(kRenameAcrossDisks);
  }
  TwoNames names{ExistingFile(from), LocateOnHost(to)};
  if (names.target.directoryMissing) {
    NoteReason("a directory of the new name does not exist");
    Raise(kPathNotFound);
  }
  if (targetMustBeFree && names.target.exists) {
    NoteReason("the new name is taken");
    Raise(kFileAlreadyExists);
  }
  return names;
}

}  // namespace

void GiveFileTraits(int number, int modelNumber) {
  const TraitHandles handles = HandlesOf(number, modelNumber);
  const struct stat& info = handles.info;
  // The owner first: a change of owner may clear set-id bits again. A run
  // that may not give them keeps its own (the run checks that before the
  // copy is made).
  if (Host().fchown(handles.copy, info.st_uid, info.st_gid) != 0 && errno != EPERM) TraitRefused();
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
  if (Host().fchmod(handles.copy, (info.st_mode & 0777) | S_IWUSR) != 0) TraitRefused();
}

ReadOnlyMark ReadOnlyMarkOf(int number) {
  BeginNoteOfNumber(FileOperation::Traits, number);
  const int handle = OpenFileOrRaise(number).handle;
  struct stat info {};
  if (Host().fstat(handle, &info) != 0) TraitRefused();
  ReadOnlyMark mark;
  std::vector<char> value;
  if (AttributeOfHandle(handle, kDosAttrib, value) && MarksReadOnly(value)) mark.dosAttrib.assign(value.data(), value.size());
  mark.ownerWrite = (info.st_mode & S_IWUSR) != 0;
  mark.permissionBits = info.st_mode & 0777;
  return mark;
}

void GiveReadOnlyMark(int number, const ReadOnlyMark& mark) {
  BeginNoteOfNumber(FileOperation::Traits, number);
  const int handle = OpenFileOrRaise(number).handle;
  // The attribute before the bits: without the owner's write bit an
  // ordinary user may no longer set it.
  if (!mark.dosAttrib.empty() &&
      Host().fsetxattr(handle, kDosAttrib, mark.dosAttrib.data(), mark.dosAttrib.size(), 0) != 0 &&
      !Unsupported(errno)) {
    TraitRefused();
  }
  if (!mark.ownerWrite && Host().fchmod(handle, static_cast<mode_t>(mark.permissionBits)) != 0) TraitRefused();
}

void FlushOpenFile(int number) {
  BeginNoteOfNumber(FileOperation::FlushFile, number);
  OpenFileEntry& entry = OpenFileOrRaise(number);
  if (IsWritingMode(entry.mode)) FlushPendingOutput(entry);
  if (Host().fsync(entry.handle) == 0) return;
  const int error = errno;
  NoteHostError(error);
  Raise(error == ENOSPC || error == EDQUOT ? kDiskFull : kPathAccessError);
}

void WriteOutOpenFile(int number) {
  BeginNoteOfNumber(FileOperation::Write, number);
  OpenFileEntry& entry = OpenFileOrRaise(number);
  if (IsWritingMode(entry.mode)) FlushPendingOutput(entry);
}

bool LinkFile(std::string_view path, std::string_view newPath) {
  BeginNote(FileOperation::Link, path);
  const TwoNames names = LocateTwoNames(path, newPath, true);
  // A second name for a symbolic link would be a link as well: whatever it
  // points at would stand under the new name.
  if (S_ISLNK(names.source.info.st_mode)) {
    NoteReason("it is a symbolic link");
    Raise(kPathAccessError);
  }
  AnnounceFileEvent();
  if (Host().link(names.source.hostPath.c_str(), names.target.hostPath.c_str()) == 0) {
    // The name may have led to another file (a link, a file of someone
    // else's) by the moment it was linked: that second name goes again.
    struct stat linked {};
    const bool known = Host().lstat(names.target.hostPath.c_str(), &linked) == 0;
    if (known && linked.st_dev == names.source.info.st_dev && linked.st_ino == names.source.info.st_ino) return true;
    if (known) Host().unlink(names.target.hostPath.c_str());
    NoteReason("another file took its name while it was linked");
    Raise(kPathAccessError);
  }
  const int error = errno;
  // FAT, some network mounts, a file at its link limit: no second name.
  if (error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == EMLINK) return false;
  NoteHostError(error);
  Raise(LinkRefusalCode(error));
}

void ReplaceFile(std::string_view path, std::string_view targetPath) {
  BeginNote(FileOperation::Rename, path);
  const TwoNames names = LocateTwoNames(path, targetPath, false);
  AnnounceFileEvent();
  if (Host().renameOver(names.source.hostPath.c_str(), names.target.hostPath.c_str()) == 0) return;
  const int error = errno;
  NoteHostError(error);
  Raise(error == EISDIR || error == ENOTEMPTY || error == EEXIST ? kFileAlreadyExists : LinkRefusalCode(error));
}

bool DiscardOwnFile(std::string_view path, const FileIdentity& identity) {
  try {
    BeginNote(FileOperation::Delete, path);
    const Bytes canonical = CanonicalPath(path);
    CurrentNote().dosPath = canonical;
    if (!identity.known || HasWildcard(LastComponentOf(canonical))) return false;
    for (int number = 1; number <= kHighestFileNumber; ++number) {
      const OpenFileEntry* entry = FindOpenFile(number);
      if (entry && SamePath(entry->path, canonical)) DropOpenFile(number);
    }
    const HostLocation where = LocateOnHost(canonical);
    // Another file of that name (another run's, or put there since) stays.
    if (where.directoryMissing || !where.exists || where.info.st_dev != identity.device ||
        where.info.st_ino != identity.inode) {
      return false;
    }
    AnnounceFileEvent();
    if (Host().unlink(where.hostPath.c_str()) == 0) return true;
    NoteHostError(errno);
    return false;
  } catch (const Failure&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

void FlushDirectoryOf(std::string_view path) {
  BeginNote(FileOperation::FlushDirectory, path);
  const HostLocation where = LocateOnHost(CanonicalPath(path));
  if (where.directoryMissing) {
    NoteReason("a directory of the path does not exist");
    Raise(kPathNotFound);
  }
  const int handle = Host().open(where.hostDirectory.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (handle < 0) {
    NoteHostError(errno);
    Raise(kPathAccessError);
  }
  FlushHandle(handle, false);
}
