/*
 * Wraps the entries of the host table so that a chosen call ends the process or fails. The crash
 * wrappers make the real call first, update a model of the disk for a power-cut plan, and then
 * count the call, so the fatal call has already taken effect. The model keeps flushed names and
 * contents apart from the current names, and fsync moves entries from one side to the other. The
 * fault wrappers decide before the real call and skip it when it is the one to refuse. Each half
 * keeps its state in one static object per process.
 */
#include "support/crash_host.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <type_traits>
#include <vector>

#include "host/host.h"

namespace fs = std::filesystem;

namespace {

// One name change that no directory fsync has made durable yet. The directory field is the one
// whose fsync settles it, which for a rename or link is the directory of the new name. A removal
// leaves file at 0, since it needs no content.
struct NameChange {
  enum Kind { Create, Remove, Rename, Link } kind;
  std::string directory;  // relative, "" for the root
  std::string from, to;   // relative paths
  int file = 0;
};

// Names map to file numbers and numbers map to content, so a rename only moves a number and a
// tracked link shares one with its source. The durable maps change at fsync, apart from the empty
// content a new file starts with.
struct Disk {
  CrashPlan plan;
  int operations = 0;
  int nextFile = 1;
  std::map<std::string, int> durableNames;  // relative path -> file
  std::map<std::string, int> currentNames;
  std::map<int, std::string> durableContent;
  std::vector<NameChange> pending;
  std::map<int, int> fileOfDescriptor;
  std::map<int, std::string> directoryOfDescriptor;
  std::vector<std::string> directories;  // relative, for writing the states out
};

// The bookkeeping must not change what the system sees of a call.
struct KeepErrno {
  // Declared straight after the real call, so errno is saved before the bookkeeping can change it
  // and restored when the wrapper returns.
  int saved = errno;
  ~KeepErrno() { errno = saved; }
};

Disk& TheDisk() {
  static Disk disk;
  return disk;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The path below the root, or false for a path elsewhere.
bool Relative(const char* path, std::string* relative) {
  const std::string& root = TheDisk().plan.root;
  const std::string text = path;
  // The slash is part of the comparison, so with root /tmp/a the path /tmp/ab/x is rejected while
  // /tmp/a/x gives "x".
  if (text.compare(0, root.size() + 1, root + "/") != 0) return false;
  *relative = text.substr(root.size() + 1);
  return true;
}

std::string DirectoryOf(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// What exists at installation counts as flushed, names and contents alike, so the current and
// durable names start out equal.
void Snapshot(Disk& disk) {
  for (const auto& entry : fs::recursive_directory_iterator(disk.plan.root)) {
    const std::string relative = fs::relative(entry.path(), disk.plan.root).string();
    if (entry.is_directory()) {
      disk.directories.push_back(relative);
    } else if (entry.is_regular_file()) {
      const int file = disk.nextFile++;
      disk.durableNames[relative] = file;
      disk.durableContent[file] = ReadAll(entry.path().string());
    }
  }
  disk.currentNames = disk.durableNames;
}

void Apply(std::map<std::string, int>& names, const NameChange& change) {
  switch (change.kind) {
    case NameChange::Create:
      names[change.to] = change.file;
      break;
    case NameChange::Remove:
      names.erase(change.from);
      break;
    case NameChange::Rename:
      names.erase(change.from);
      // Assignment replaces a number already held by the target name, which is how a rename over
      // an existing file is modelled.
      names[change.to] = change.file;
      break;
    case NameChange::Link:
      names[change.to] = change.file;
      break;
  }
}

// Every state the disk may come back in: the flushed names, then each
// prefix of the name changes not yet flushed.
void WriteStates(const Disk& disk) {
  // Works on a copy that gains one change per round: with two pending changes, state 0 has none of
  // them, state 1 the first and state 2 both. A file that was renamed but never flushed shows up
  // under its new name with empty content.
  std::map<std::string, int> names = disk.durableNames;
  for (std::size_t reached = 0; reached <= disk.pending.size(); ++reached) {
    if (reached > 0) Apply(names, disk.pending[reached - 1]);
    const fs::path state = fs::path(disk.plan.statesDirectory) / std::to_string(reached);
    fs::create_directories(state);
    for (const std::string& directory : disk.directories) fs::create_directories(state / directory);
    for (const auto& [name, file] : names) {
      std::ofstream out(state / name, std::ios::binary);
      const auto content = disk.durableContent.find(file);
      if (content != disk.durableContent.end()) out << content->second;
    }
  }
}

// A file got the name `to`: instead of `from` (a rename) or beside it.
void TrackNewName(const char* from, const char* to, NameChange::Kind kind) {
  Disk& d = TheDisk();
  std::string relativeFrom, relativeTo;
  // A source name the model doesn't know is ignored, as there is no file number to carry over.
  if (!d.plan.powerCut || !Relative(from, &relativeFrom) || !Relative(to, &relativeTo) ||
      !d.currentNames.count(relativeFrom)) {
    return;
  }
  const int file = d.currentNames[relativeFrom];
  // A link leaves the old name in place; only a rename takes it away.
  if (kind == NameChange::Rename) d.currentNames.erase(relativeFrom);
  d.currentNames[relativeTo] = file;
  d.pending.push_back({kind, DirectoryOf(relativeTo), relativeFrom, relativeTo, file});
}

void Counted() {
  Disk& disk = TheDisk();
  // The count is 1 at the first call, so a crashAfter of 0 never matches. With 3, the third
  // counted call has returned from the system before the process dies.
  if (++disk.operations != disk.plan.crashAfter) return;
  if (disk.plan.powerCut) WriteStates(disk);
  ::kill(::getpid(), SIGKILL);
  ::_exit(9);  // not reached
}

}  // namespace

void WritePowerCutStates() {
  if (TheDisk().plan.powerCut) WriteStates(TheDisk());
}

// Call it once per process: a second installation would wrap the first one's wrappers and count
// each call twice. The snapshot is taken before any entry is replaced, so it shows the tree as the
// run finds it.
void InstallCrashHost(const CrashPlan& plan) {
  Disk& disk = TheDisk();
  disk = Disk{};
  disk.plan = plan;
  if (plan.powerCut) Snapshot(disk);
  HostCalls& host = Host();

  host.open = [open = host.open](const char* path, int flags, mode_t mode) {
    Disk& d = TheDisk();
    std::string relative;
    const bool tracked = d.plan.powerCut && Relative(path, &relative);
    // Looked up in the model's current names, so a file removed earlier in the run and created
    // again counts as new and gets a fresh number.
    const bool existed = tracked && d.currentNames.count(relative) > 0;
    const int fd = open(path, flags, mode);
    const KeepErrno keep;
    if (fd >= 0 && tracked) {
      struct stat info {};
      if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        d.directoryOfDescriptor[fd] = relative;
      } else if (S_ISREG(info.st_mode)) {
        if (!existed) {
          const int file = d.nextFile++;
          d.currentNames[relative] = file;
          // A new file is empty on the disk until its first fsync. Opening a known file, even to
          // truncate it, leaves its durable content alone.
          d.durableContent[file] = "";
          d.pending.push_back({NameChange::Create, DirectoryOf(relative), "", relative, file});
        }
        d.fileOfDescriptor[fd] = d.currentNames[relative];
      }
    }
    // Failed opens count as well, so the numbering covers attempts and not just successes.
    Counted();
    return fd;
  };
  host.write = [write = host.write](int fd, const void* buffer, size_t count) {
    const ssize_t written = write(fd, buffer, count);
    const KeepErrno keep;
    // Output on descriptors 0 to 2 isn't counted, so printing more or fewer messages doesn't shift
    // the crash point.
    if (fd > 2) Counted();
    return written;
  };
  host.fsync = [fsync = host.fsync](int fd) {
    const int result = fsync(fd);
    const KeepErrno keep;
    Disk& d = TheDisk();
    if (result == 0 && d.plan.powerCut) {
      if (const auto file = d.fileOfDescriptor.find(fd); file != d.fileOfDescriptor.end()) {
        // Opening the file through /proc reaches it even after a rename or unlink, and reads it
        // from the start without moving the run's own file offset.
        d.durableContent[file->second] = ReadAll("/proc/self/fd/" + std::to_string(fd));
      } else if (const auto dir = d.directoryOfDescriptor.find(fd); dir != d.directoryOfDescriptor.end()) {
        // The directory's own name changes reach the disk, in their order.
        std::vector<NameChange> still;
        // Changes in other directories stay pending in their old order. Flushing QDR, for example,
        // settles a rename there but not a removal in BBS.
        for (const NameChange& change : d.pending) {
          if (change.directory == dir->second) Apply(d.durableNames, change);
          else still.push_back(change);
        }
        d.pending = still;
      }
    }
    Counted();
    return result;
  };
  host.close = [close = host.close](int fd) {
    const int result = close(fd);
    const KeepErrno keep;
    Disk& d = TheDisk();
    // The system hands out closed descriptor numbers again; a stale entry would credit a later
    // fsync to the wrong file.
    d.fileOfDescriptor.erase(fd);
    d.directoryOfDescriptor.erase(fd);
    if (fd > 2) Counted();
    return result;
  };
  host.unlink = [unlink = host.unlink](const char* path) {
    const int result = unlink(path);
    const KeepErrno keep;
    Disk& d = TheDisk();
    std::string relative;
    if (result == 0 && d.plan.powerCut && Relative(path, &relative) && d.currentNames.count(relative)) {
      // Only the name goes. The content stays in durableContent, because a state in which the
      // removal hasn't reached the disk still has to write the file out.
      d.currentNames.erase(relative);
      d.pending.push_back({NameChange::Remove, DirectoryOf(relative), relative, "", 0});
    }
    Counted();
    return result;
  };
  host.renameNoReplace = [rename = host.renameNoReplace](const char* from, const char* to) {
    const int result = rename(from, to);
    const KeepErrno keep;
    if (result == 0) TrackNewName(from, to, NameChange::Rename);
    Counted();
    return result;
  };
  // A rename over an existing name replaces it in the same step.
  host.renameOver = [renameOver = host.renameOver](const char* from, const char* to) {
    const int result = renameOver(from, to);
    const KeepErrno keep;
    if (result == 0) TrackNewName(from, to, NameChange::Rename);
    Counted();
    return result;
  };
  host.link = [link = host.link](const char* from, const char* to) {
    const int result = link(from, to);
    const KeepErrno keep;
    if (result == 0) TrackNewName(from, to, NameChange::Link);
    Counted();
    return result;
  };
  // The new length enters the model with the next fsync, which reads the whole file; here the call
  // is merely counted. The attribute calls below don't touch the model at all.
  host.ftruncate = [ftruncate = host.ftruncate](int fd, off_t length) {
    const int result = ftruncate(fd, length);
    const KeepErrno keep;
    Counted();
    return result;
  };
  host.fchmod = [fchmod = host.fchmod](int fd, mode_t mode) {
    const int result = fchmod(fd, mode);
    const KeepErrno keep;
    Counted();
    return result;
  };
  host.fchown = [fchown = host.fchown](int fd, uid_t owner, gid_t group) {
    const int result = fchown(fd, owner, group);
    const KeepErrno keep;
    Counted();
    return result;
  };
  host.fremovexattr = [fremovexattr = host.fremovexattr](int fd, const char* name) {
    const int result = fremovexattr(fd, name);
    const KeepErrno keep;
    Counted();
    return result;
  };
  host.fsetxattr = [fsetxattr = host.fsetxattr](int fd, const char* name, const void* value, size_t size, int flags) {
    const int result = fsetxattr(fd, name, value, size, flags);
    const KeepErrno keep;
    Counted();
    return result;
  };
}

namespace {

struct Faults {
  FaultPlan plan;
  int calls = 0;
};

Faults& TheFaults() {
  static Faults faults;
  return faults;
}

bool Strikes(const char* name) {
  Faults& faults = TheFaults();
  // Calls with another name return before the count, so with onlyCall "rename" and failAt 2 the
  // second rename is refused however many writes come between.
  if (!faults.plan.onlyCall.empty() && faults.plan.onlyCall != name) return false;
  // The count runs on past failAt, so the fault strikes once and later calls go through; a failAt
  // of 0 never strikes.
  if (++faults.calls != faults.plan.failAt) return false;
  std::ofstream(faults.plan.note) << name;
  return true;
}

// The entry, refusing the call that strikes; the standard streams' calls
// are made and not counted.
template <class R, class First, class... Rest>
void Refusing(std::function<R(First, Rest...)>& entry, const char* name) {
  // The old entry is copied into the lambda before the assignment replaces it. The descriptor test
  // is compiled only for entries whose first argument is an int; those that take a path are
  // counted whatever the path.
  entry = [real = entry, name](First first, Rest... rest) -> R {
    if constexpr (std::is_same_v<First, int>) {
      if (first <= 2) return real(first, rest...);
    }
    if (Strikes(name)) {
      // Set after Strikes, since writing the note file may itself change errno.
      errno = TheFaults().plan.error;
      return static_cast<R>(-1);
    }
    return real(first, rest...);
  };
}

}  // namespace

void InstallFaultHost(const FaultPlan& plan) {
  TheFaults() = Faults{plan, 0};
  HostCalls& host = Host();
  Refusing(host.open, "open");
  Refusing(host.read, "read");
  Refusing(host.pread, "pread");
  Refusing(host.write, "write");
  Refusing(host.fsync, "fsync");
  Refusing(host.close, "close");
  Refusing(host.fstat, "fstat");
  Refusing(host.unlink, "unlink");
  // Both rename entries go by one name, so they share a single count when onlyCall is "rename".
  Refusing(host.renameNoReplace, "rename");
  Refusing(host.renameOver, "rename");
  Refusing(host.link, "link");
  Refusing(host.ftruncate, "ftruncate");
  Refusing(host.fchmod, "fchmod");
  Refusing(host.fchown, "fchown");
  Refusing(host.fgetxattr, "fgetxattr");
  Refusing(host.fsetxattr, "fsetxattr");
  Refusing(host.fremovexattr, "fremovexattr");
}
