// Files named by host paths rather than DOS paths: the report and the
// metrics a run leaves for the sysop's tools. Each is written whole in one
// step or not at all, never through a symbolic link, and a failure is told,
// never raised: these files never change how a run ends.

#include <cerrno>
#include <cstring>
#include <string>

#include "files/files.h"
#include "host/host.h"

namespace {

constexpr std::uint32_t kReadableByAll = 0644;

std::string HostErrorText(int error) { return std::strerror(error); }

// What stands at fd is a regular file, and one with one name where the run
// writes into it (a link planted by another user cannot make a run as root
// write into a file of root's).
std::string RefusalOfOpenFile(int fd, bool forWriting) {
  FileFacts info{};
  if (Host().fstat(fd, &info) != 0) return HostErrorText(errno);
  if (info.kind != FileKind::Regular) return "it is not a regular file";
  if (forWriting && info.links > 1) return "it has more than one name";
  return {};
}

std::string WriteWhole(int fd, std::string_view bytes) {
  const std::int64_t written = Host().write(fd, bytes.data(), bytes.size());
  if (written == static_cast<std::int64_t>(bytes.size())) return {};
  return written < 0 ? HostErrorText(errno) : HostErrorText(ENOSPC);
}

std::string CloseReporting(int fd, std::string failure) {
  if (Host().close(fd) != 0 && failure.empty()) failure = HostErrorText(errno);
  return failure;
}

// The directory part of a host path, with its slash; empty for a bare name.
std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A file that a run as root creates belongs to its directory's owner and
// group, as the log does: a root run that ends before it reads the
// configuration (a notice) never leaves a report that the BBS user's later
// runs cannot write.
void GiveDirectoryOwnerIfRoot(int fd, const std::string& path) {
  if (Host().geteuid() != 0) return;
  const std::string directory = DirectoryPart(path);
  FileFacts info{};
  if (Host().stat(directory.empty() ? "." : directory.c_str(), &info) != 0) return;
  Host().fchown(fd, info.owner, info.group);
}

}  // namespace

std::string AppendToHostFile(const std::string& path, std::string_view bytes) {
  // Created when missing, readable by all, whatever the umask; an existing
  // one keeps its mode. No opening blocks on a FIFO.
  int fd = Host().open(path.c_str(), kOpenWrite | kOpenAppend | kOpenCreate | kOpenNew | kOpenNoFollow | kOpenNoWait, kReadableByAll);
  if (fd >= 0) {
    Host().fchmod(fd, kReadableByAll);
    GiveDirectoryOwnerIfRoot(fd, path);
  } else if (errno == EEXIST) {
    fd = Host().open(path.c_str(), kOpenWrite | kOpenAppend | kOpenNoFollow | kOpenNoWait, 0);
  }
  if (fd < 0) return errno == ELOOP ? "it is a symbolic link" : HostErrorText(errno);
  std::string failure = RefusalOfOpenFile(fd, true);
  if (!failure.empty()) return CloseReporting(fd, failure);
  FileFacts before{};
  const bool measured = Host().fstat(fd, &before) == 0;
  failure = WriteWhole(fd, bytes);
  // A piece of a line would glue the next run's line to it. It is taken
  // back only while it is the file's end: what another run appended after
  // it stays.
  FileFacts after{};
  if (!failure.empty() && measured && Host().fstat(fd, &after) == 0 && after.size > before.size &&
      after.size < before.size + static_cast<std::int64_t>(bytes.size())) {
    Host().ftruncate(fd, before.size);
  }
  return CloseReporting(fd, failure);
}

std::string ReplaceHostFile(const std::string& path, std::string_view bytes) {
  // The new file is made beside the old one, so that the rename replaces it
  // in one step and a reader never sees a piece of it.
  const std::string temporary = DirectoryPart(path) + ".purvek-" + std::to_string(Host().processId()) + ".tmp";
  const int fd = Host().open(temporary.c_str(), kOpenWrite | kOpenCreate | kOpenNew | kOpenNoFollow, kReadableByAll);
  if (fd < 0) return HostErrorText(errno);
  Host().fchmod(fd, kReadableByAll);
  GiveDirectoryOwnerIfRoot(fd, path);
  std::string failure = WriteWhole(fd, bytes);
  if (failure.empty() && Host().fsync(fd) != 0) failure = HostErrorText(errno);
  failure = CloseReporting(fd, failure);
  if (failure.empty() && Host().renameOver(temporary.c_str(), path.c_str()) != 0) failure = HostErrorText(errno);
  if (!failure.empty()) Host().unlink(temporary.c_str());
  return failure;
}

std::string ReadHostFileStart(const std::string& path, std::size_t limit) {
  const int fd = Host().open(path.c_str(), kOpenRead | kOpenNoFollow | kOpenNoWait, 0);
  if (fd < 0) return {};
  std::string bytes;
  if (RefusalOfOpenFile(fd, false).empty()) {
    bytes.resize(limit);
    const std::int64_t got = Host().read(fd, bytes.data(), limit);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  Host().close(fd);
  return bytes;
}
