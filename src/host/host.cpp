#include "host/host.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/msdos_fs.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <linux/magic.h>
#include <sys/xattr.h>
#include <termios.h>

#include <map>
#include <string_view>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace {

// A time of the kernel (a file's modification, a clock reading) in
// nanoseconds.
std::int64_t Nanoseconds(const timespec& at) {
  return static_cast<std::int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
}

// Directories resolved once (see resolveDirectory): their host paths and
// the handles every later call on them or on their entries goes through.
std::map<std::string, int, std::less<>>& ResolvedDirectories() {
  static std::map<std::string, int, std::less<>> resolved;
  return resolved;
}

// Where a path is for the *at calls: the handle of its resolved directory
// and the entry's name there ("." for the directory itself), or AT_FDCWD
// and the path as it is.
struct Place {
  int directory = AT_FDCWD;
  std::string name;
};
Place PlaceOf(const char* path) {
  const std::map<std::string, int, std::less<>>& resolved = ResolvedDirectories();
  if (!resolved.empty()) {
    const std::string_view whole(path);
    if (auto found = resolved.find(whole); found != resolved.end()) return {found->second, "."};
    const std::size_t slash = whole.find_last_of('/');
    if (slash != std::string_view::npos && slash + 1 < whole.size()) {
      const std::string_view directory = slash == 0 ? std::string_view("/") : whole.substr(0, slash);
      if (auto found = resolved.find(directory); found != resolved.end()) {
        return {found->second, std::string(whole.substr(slash + 1))};
      }
    }
  }
  return {AT_FDCWD, path};
}

// Descriptors 0 to 2 are the screen's. A file opened while one of them is
// closed would otherwise take its number and receive screen output.
int RobustOpenAt(int directory, const char* path, int flags, mode_t mode) {
  for (;;) {
    int fd = ::openat(directory, path, flags | O_CLOEXEC, mode);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0 || fd > 2) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
  }
}

ssize_t RobustRead(int fd, void* buffer, size_t count) {
  ssize_t n;
  do n = ::read(fd, buffer, count); while (n < 0 && errno == EINTR);
  return n;
}

ssize_t RobustPread(int fd, void* buffer, size_t count, off_t offset) {
  ssize_t n;
  do n = ::pread(fd, buffer, count, offset); while (n < 0 && errno == EINTR);
  return n;
}

// The signal of the first stop request, set by the handler and only read
// elsewhere.
volatile sig_atomic_t stopSignal = 0;

void NoteStop(int signal) {
  if (stopSignal == 0) stopSignal = signal;
}

// A run that was asked to stop must get out even when the reader of its
// screen has stopped reading: each write then waits at most this long for
// room, and once a descriptor let that time pass, later writes to it do not
// wait at all.
constexpr int kStopRoomMilliseconds = 2000;
int stuckDescriptor = -1;

// After a stop request: how much of `wanted` bytes may go to fd in one write
// without waiting for a reader; 0 when nothing may. A regular file takes
// everything at once (a log batch stays one write); a pipe or a terminal is
// given pieces it takes without waiting once it says it has room.
size_t RoomAfterStop(int fd, size_t wanted) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return wanted;
  pollfd ready{fd, POLLOUT, 0};
  const int answer = ::poll(&ready, 1, fd == stuckDescriptor ? 0 : kStopRoomMilliseconds);
  if (answer <= 0) {
    stuckDescriptor = fd;
    return 0;
  }
  return std::min<size_t>(wanted, PIPE_BUF);
}

// Writes all of it unless the kernel refuses or takes less (a full disk).
ssize_t RobustWrite(int fd, const void* buffer, size_t count) {
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  int refusedWhileReady = 0;
  while (done < count) {
    size_t piece = count - done;
    if (stopSignal != 0) {
      piece = RoomAfterStop(fd, piece);
      if (piece == 0) {
        errno = EINTR;
        return done > 0 ? static_cast<ssize_t>(done) : -1;
      }
    }
    ssize_t n = ::write(fd, p + done, piece);
    // A stop request ends a wait for the reader: the run stops at its next
    // step instead of waiting here for ever.
    if (n < 0 && errno == EINTR && stopSignal == 0) continue;
    // Standard output may be a pipe or terminal that another program made
    // non-blocking: when it is full, wait until it takes more rather than
    // lose the rest. A descriptor that says it is ready and still refuses is
    // given up after a while (a regular file never blocks this way).
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && refusedWhileReady < 1000) {
      pollfd ready{fd, POLLOUT, 0};
      const int answer = ::poll(&ready, 1, 1000);
      if (answer > 0) ++refusedWhileReady;
      if (answer >= 0 || (errno == EINTR && stopSignal == 0)) continue;
    }
    if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int RobustOpen(const char* path, int flags, mode_t mode) {
  const Place place = PlaceOf(path);
  return RobustOpenAt(place.directory, place.name.c_str(), flags, mode);
}

int ListDirectory(const char* path, std::vector<std::string>* names) {
  const int fd = RobustOpen(path, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return -1;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  names->clear();
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(std::move(name));
  }
  int saved = errno;
  ::closedir(dir);
  errno = saved;
  return saved ? -1 : 0;
}

int RenameNoReplace(const char* fromPath, const char* toPath) {
  const Place from = PlaceOf(fromPath), to = PlaceOf(toPath);
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, from.directory, from.name.c_str(), to.directory, to.name.c_str(),
                1 /* RENAME_NOREPLACE */) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
#endif
  // A file system without RENAME_NOREPLACE: link refuses an existing target.
  if (::linkat(from.directory, from.name.c_str(), to.directory, to.name.c_str(), 0) != 0) return -1;
  if (::unlinkat(from.directory, from.name.c_str(), 0) != 0) {
    int saved = errno;
    ::unlinkat(to.directory, to.name.c_str(), 0);
    errno = saved;
    return -1;
  }
  return 0;
}

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISLNK(mode)) return FileKind::SymbolicLink;
  if (S_ISFIFO(mode)) return FileKind::Fifo;
  if (S_ISCHR(mode)) return FileKind::CharacterDevice;
  if (S_ISBLK(mode)) return FileKind::BlockDevice;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

// The host's record of a file in the system's terms; result: the call's.
int FactsOf(int result, const struct stat& info, FileFacts* facts) {
  if (result != 0) return result;
  facts->kind = KindOf(info.st_mode);
  facts->device = info.st_dev;
  facts->deviceMajor = ::major(info.st_dev);
  facts->deviceMinor = ::minor(info.st_dev);
  facts->inode = info.st_ino;
  facts->links = info.st_nlink;
  facts->size = info.st_size;
  facts->modifiedNanoseconds = Nanoseconds(info.st_mtim);
  facts->permissions = info.st_mode & 07777;
  facts->owner = info.st_uid;
  facts->group = info.st_gid;
  return 0;
}

int StatAt(const char* path, FileFacts* facts, int flags) {
  const Place place = PlaceOf(path);
  struct stat info {};
  return FactsOf(::fstatat(place.directory, place.name.c_str(), &info, flags), info, facts);
}

int RenameOver(const char* fromPath, const char* toPath) {
  const Place from = PlaceOf(fromPath), to = PlaceOf(toPath);
  return ::renameat(from.directory, from.name.c_str(), to.directory, to.name.c_str());
}

int Link(const char* fromPath, const char* toPath) {
  const Place from = PlaceOf(fromPath), to = PlaceOf(toPath);
  return ::linkat(from.directory, from.name.c_str(), to.directory, to.name.c_str(), 0);
}

int Unlink(const char* path) {
  const Place place = PlaceOf(path);
  return ::unlinkat(place.directory, place.name.c_str(), 0);
}

void ResolveDirectory(const std::string& path, int handle) {
  if (handle < 0) {
    ResolvedDirectories().erase(path);
  } else {
    ResolvedDirectories()[path] = handle;
  }
}

void FileTimeClock(std::int64_t* now, std::int64_t* tick) {
  timespec at{}, resolution{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &at);
  ::clock_getres(CLOCK_REALTIME_COARSE, &resolution);
  *now = Nanoseconds(at);
  *tick = Nanoseconds(resolution);
}

// Whether a lock another process holds refuses the access. flock locks are
// probed by asking for one without waiting and dropping it at once; fcntl and
// OFD locks are asked about without taking any.
int LockConflict(int fd, bool forWriting) {
  if (::flock(fd, (forWriting ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return 1;
    if (errno != EINVAL && errno != ENOLCK && errno != EOPNOTSUPP) return -1;
  } else {
    ::flock(fd, LOCK_UN);
  }
  struct flock probe = {};
  probe.l_type = forWriting ? F_WRLCK : F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return 0;
    return -1;
  }
  return probe.l_type != F_UNLCK ? 1 : 0;
}

// A lease's holder is sent SIGIO when another process waits for it, and
// SIGIO would end the process: the holder lets go within moments anyway.
int SetLease(int fd, int type) {
  static bool sigioIgnored = false;
  if (type != F_UNLCK && !sigioIgnored) {
    ::signal(SIGIO, SIG_IGN);
    sigioIgnored = true;
  }
  int result;
  do result = ::fcntl(fd, F_SETLEASE, type); while (result != 0 && errno == EINTR);
  return result;
}

// The FAT ioctl is asked only on a FAT file system: elsewhere an ioctl
// number may mean something else to a driver.
int FatAttributes(int fd, std::uint32_t* attributes) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return -1;
  if (fs.f_type != MSDOS_SUPER_MAGIC) {
    errno = ENOTTY;
    return -1;
  }
  __u32 value = 0;
  if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &value) != 0) return -1;
  *attributes = value;
  return 0;
}

int FatAttributesOfPath(const char* path, std::uint32_t* attributes) {
  struct statfs fs {};
  if (::statfs(path, &fs) != 0) return -1;
  if (fs.f_type != MSDOS_SUPER_MAGIC) {
    errno = ENOTTY;
    return -1;
  }
  int fd = RobustOpen(path, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return -1;
  int result = FatAttributes(fd, attributes);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return result;
}

int GetGroups(std::vector<gid_t>* groups) {
  for (;;) {
    const int count = ::getgroups(0, nullptr);
    if (count < 0) return -1;
    groups->assign(static_cast<std::size_t>(count), 0);
    const int got = ::getgroups(count, groups->data());
    if (got >= 0) {
      groups->resize(static_cast<std::size_t>(got));
      return 0;
    }
    // The groups changed between the two calls: ask again.
    if (errno != EINVAL) return -1;
  }
}

bool UserName(uid_t user, std::string* name) {
  passwd entry{}, *found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  *name = found->pw_name;
  return true;
}

bool GroupName(gid_t group, std::string* name) {
  struct group entry {}, *found = nullptr;
  std::vector<char> buffer(16384);
  if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  *name = found->gr_name;
  return true;
}

bool UserGroups(uid_t user, gid_t* group, std::vector<gid_t>* groups) {
  passwd entry{}, *found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  *group = found->pw_gid;
  int count = 32;
  for (int attempt = 0; attempt < 8; ++attempt) {
    groups->assign(static_cast<std::size_t>(count), 0);
    int got = count;
    if (::getgrouplist(found->pw_name, found->pw_gid, groups->data(), &got) >= 0) {
      groups->resize(static_cast<std::size_t>(got));
      return true;
    }
    // Too small: got tells how many there are.
    count = got > count ? got : 2 * count;
  }
  return false;
}

// The kernel's texts are small, and read in one go as they are made.
int ReadKernelText(const char* path, std::string* bytes) {
  const int fd = RobustOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
  if (fd < 0) return -1;
  bytes->clear();
  char block[8192];
  for (;;) {
    const ssize_t got = RobustRead(fd, block, sizeof block);
    if (got < 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return -1;
    }
    if (got == 0) break;
    bytes->append(block, static_cast<std::size_t>(got));
    // Nothing the run asks for is this long; a view that never ends stops here.
    if (bytes->size() > (1u << 22)) break;
  }
  ::close(fd);
  return 0;
}

int ReadLink(const char* path, std::string* target) {
  std::vector<char> buffer(4096);
  const ssize_t got = ::readlink(path, buffer.data(), buffer.size());
  if (got < 0) return -1;
  target->assign(buffer.data(), static_cast<std::size_t>(got));
  return 0;
}

void Clock(HostClock* now) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // A run stamps thousands of log lines within a second: the local time of
  // a second is worked out once (a change of the zone's offset falls on a
  // second's boundary).
  static time_t lastSecond = -1;
  static tm lastLocal{};
  if (ts.tv_sec != lastSecond) {
    ::localtime_r(&ts.tv_sec, &lastLocal);
    lastSecond = ts.tv_sec;
  }
  const tm& local = lastLocal;
  now->year = local.tm_year + 1900;
  now->month = local.tm_mon + 1;
  now->day = local.tm_mday;
  now->hour = local.tm_hour;
  now->minute = local.tm_min;
  now->second = local.tm_sec;
  now->hundredths = static_cast<int>(ts.tv_nsec / 10000000);
}

void WallClockNow(WallClock* now) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  ::localtime_r(&ts.tv_sec, &local);
  now->epochSeconds = ts.tv_sec;
  now->local = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ts.tv_nsec / 10000000)};
  now->utcOffset = local.tm_gmtoff;
}

// The coarse clock is the exact one as it stood at the last timer tick: a
// third of the cost of a reading here, and exact enough for frames.
std::uint64_t MonotonicNanoseconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::uint64_t>(Nanoseconds(ts));
}

std::uint64_t MonotonicTickNanoseconds() {
  timespec ts{};
  if (::clock_getres(CLOCK_MONOTONIC_COARSE, &ts) != 0) return 0;
  return static_cast<std::uint64_t>(Nanoseconds(ts));
}

void Sleep(int milliseconds) {
  timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool TerminalSize(int fd, int* rows, int* columns) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  *rows = size.ws_row;
  *columns = size.ws_col;
  return true;
}

// Set by the handler of SIGWINCH, taken by TerminalResized. Calls that the
// signal interrupts are restarted (and the wrappers above retry on EINTR).
volatile sig_atomic_t resizeNoted = 0;

void NoteResize(int) { resizeNoted = 1; }

void WatchTerminalSize() {
  struct sigaction action {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, nullptr);
}

bool TerminalResized() {
  if (resizeNoted == 0) return false;
  resizeNoted = 0;
  return true;
}

void WaitForKey(int fd) {
  termios saved{};
  bool raw = ::tcgetattr(fd, &saved) == 0;
  if (raw) {
    termios keys = saved;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &keys);
  }
  ::tcflush(fd, TCIFLUSH);
  char key;
  while (::read(fd, &key, 1) < 0 && errno == EINTR && stopSignal == 0) {
  }
  if (raw) ::tcsetattr(fd, TCSANOW, &saved);
}

// A signal that the caller set to be ignored (nohup) stays ignored.
void WatchStopRequests() {
  for (const int signal : {SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = NoteStop;
    // Neither stop request interrupts the handler of the other: the first
    // one noted stays the one named.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    // No SA_RESTART: a write blocked on the screen returns.
    action.sa_flags = 0;
    ::sigaction(signal, &action, nullptr);
  }
}

int StopRequest() { return static_cast<int>(stopSignal); }

HostCalls RealTable() {
  HostCalls h;
  h.open = RobustOpen;
  h.read = RobustRead;
  h.pread = RobustPread;
  h.write = RobustWrite;
  h.lseek = [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); };
  h.fsync = [](int fd) { return ::fsync(fd); };
  h.close = [](int fd) { return ::close(fd); };
  h.fstat = [](int fd, FileFacts* facts) {
    struct stat info {};
    return FactsOf(::fstat(fd, &info), info, facts);
  };
  h.stat = [](const char* path, FileFacts* facts) { return StatAt(path, facts, 0); };
  h.lstat = [](const char* path, FileFacts* facts) { return StatAt(path, facts, AT_SYMLINK_NOFOLLOW); };
  h.statvfs = [](const char* path) {
    struct statvfs info {};
    return ::statvfs(path, &info);
  };
  h.maySearch = [](const char* path) { return ::faccessat(AT_FDCWD, path, X_OK, AT_EACCESS); };
  h.listDirectory = ListDirectory;
  h.unlink = Unlink;
  h.renameNoReplace = RenameNoReplace;
  h.renameOver = RenameOver;
  h.link = Link;
  h.appendAtEveryWrite = [](int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags | O_APPEND);
  };
  h.flock = [](int fd, int operation) {
    int result;
    do result = ::flock(fd, operation); while (result != 0 && errno == EINTR);
    return result;
  };
  h.setLease = SetLease;
  h.getLease = [](int fd) { return ::fcntl(fd, F_GETLEASE); };
  h.getxattr = [](const char* path, const char* name, void* value, size_t size) {
    return ::getxattr(path, name, value, size);
  };
  h.fgetxattr = [](int fd, const char* name, void* value, size_t size) {
    return ::fgetxattr(fd, name, value, size);
  };
  h.fsetxattr = [](int fd, const char* name, const void* value, size_t size, int flags) {
    return ::fsetxattr(fd, name, value, size, flags);
  };
  h.fremovexattr = [](int fd, const char* name) { return ::fremovexattr(fd, name); };
  h.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
  h.fchown = [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); };
  h.lockConflict = LockConflict;
  h.fatAttributes = FatAttributes;
  h.fatAttributesOfPath = FatAttributesOfPath;
  h.ftruncate = [](int fd, off_t length) {
    int result;
    do result = ::ftruncate(fd, length); while (result != 0 && errno == EINTR);
    return result;
  };
  h.getcwd = [](char* buffer, size_t size) { return ::getcwd(buffer, size); };
  h.getenv = [](const char* name) -> const char* { return ::getenv(name); };
  h.geteuid = [] { return ::geteuid(); };
  h.getegid = [] { return ::getegid(); };
  h.getgroups = GetGroups;
  h.userName = UserName;
  h.groupName = GroupName;
  h.processId = [] { return static_cast<long>(::getpid()); };
  h.clock = Clock;
  h.fileTimeClock = FileTimeClock;
  h.monotonicNanoseconds = MonotonicNanoseconds;
  h.monotonicTickNanoseconds = MonotonicTickNanoseconds;
  h.sleep = Sleep;
  h.isTerminal = [](int fd) { return ::isatty(fd) == 1; };
  h.isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; };
  h.terminalSize = TerminalSize;
  h.watchTerminalSize = WatchTerminalSize;
  h.terminalResized = TerminalResized;
  h.waitForKey = WaitForKey;
  h.ignoreInterrupt = [] { ::signal(SIGINT, SIG_IGN); };
  h.ignoreBrokenPipe = [] { ::signal(SIGPIPE, SIG_IGN); };
  h.ignoreFileSizeLimit = [] { ::signal(SIGXFSZ, SIG_IGN); };
  h.watchStopRequests = WatchStopRequests;
  h.stopRequest = StopRequest;
  h.wallClock = WallClockNow;
  h.userGroups = UserGroups;
  h.setgroups = [](const std::vector<gid_t>& groups) { return ::setgroups(groups.size(), groups.data()); };
  h.setresgid = [](gid_t group) { return ::setresgid(group, group, group); };
  h.setresuid = [](uid_t user) { return ::setresuid(user, user, user); };
  h.fileSystemType = [](int fd, long* type) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return -1;
    *type = static_cast<long>(fs.f_type);
    return 0;
  };
  h.readKernelText = ReadKernelText;
  h.readLink = ReadLink;
  h.resolveDirectory = ResolveDirectory;
  return h;
}

}  // namespace

HostCalls RealHost() { return RealTable(); }

