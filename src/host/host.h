// The wall between the system and the operating system. Every system call the
// system makes goes through this one table of host functions, filled with thin
// POSIX wrappers. Tests replace entries to inject faults (a full disk, a
// refused rename, EIO, a lock held by another program) and put the real
// wrappers back afterwards. Each entry keeps the POSIX contract: -1 and
// errno on failure. Only console/, files/, replacement/, dosnames/, host/
// and the tests include this header. Its entries speak in the system's own
// types (file facts, user and group numbers, the flags below); the host's
// records stay behind it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/file_facts.h"
#include "host/process.h"

// The flags of an opening, combined with |.
constexpr int kOpenRead = O_RDONLY, kOpenWrite = O_WRONLY, kOpenReadWrite = O_RDWR;
constexpr int kOpenCreate = O_CREAT, kOpenNew = O_EXCL, kOpenAppend = O_APPEND, kOpenTruncate = O_TRUNC;
constexpr int kOpenNoFollow = O_NOFOLLOW, kOpenNoWait = O_NONBLOCK, kOpenNoTerminal = O_NOCTTY;
constexpr int kOpenDirectory = O_DIRECTORY, kOpenPlaceOnly = O_PATH;
// The lock of a whole file (flock): exclusive, refused at once when another
// holds it.
constexpr int kLockExclusiveNow = LOCK_EX | LOCK_NB;
// The kinds of a lease (setLease, getLease).
constexpr int kLeaseRead = F_RDLCK, kLeaseWrite = F_WRLCK, kLeaseNone = F_UNLCK;

// An entry that the system calls for every record (the clock, the stop
// request): a plain function is called directly, anything else a test puts
// there goes through std::function as every other entry does.
template <typename Signature>
struct HostFunction;
template <typename Result>
struct HostFunction<Result()> {
  Result (*plain)() = nullptr;
  std::function<Result()> other;

  HostFunction& operator=(Result (*function)()) {
    plain = function;
    other = nullptr;
    return *this;
  }
  template <typename Function>
  HostFunction& operator=(Function&& function) {
    plain = nullptr;
    other = std::forward<Function>(function);
    return *this;
  }
  Result operator()() const { return plain != nullptr ? plain() : other(); }
  explicit operator bool() const { return plain != nullptr || static_cast<bool>(other); }
};

struct HostCalls {
  // Files. open never gives descriptors 0 to 2 (they belong to the screen).
  // The kOpen flags; mode: the permission bits of a file it creates.
  std::function<int(const char* path, int flags, std::uint32_t mode)> open;
  std::function<std::int64_t(int fd, void* buffer, std::size_t count)> read;
  std::function<std::int64_t(int fd, void* buffer, std::size_t count, std::int64_t offset)> pread;
  std::function<std::int64_t(int fd, const void* buffer, std::size_t count)> write;
  std::function<std::int64_t(int fd, std::int64_t offset, int whence)> lseek;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  // What the host tells of an open file, of the file a path names (a
  // symbolic link followed), and of the entry itself (lstat).
  std::function<int(int fd, FileFacts* facts)> fstat;
  std::function<int(const char* path, FileFacts* facts)> stat;
  std::function<int(const char* path, FileFacts* facts)> lstat;
  // Whether the file system that holds path answers (statvfs).
  std::function<int(const char* path)> statvfs;
  // Whether the process, by its effective ids, may search (enter) a directory.
  std::function<int(const char* path)> maySearch;
  // The names in a directory, "." and ".." left out, in the order the
  // directory gives them.
  std::function<int(const char* path, std::vector<std::string>* names)> listDirectory;
  std::function<int(const char* path)> unlink;
  // rename that never replaces: renameat2 RENAME_NOREPLACE, or link + unlink
  // where the file system does not offer it.
  std::function<int(const char* from, const char* to)> renameNoReplace;
  // rename that replaces an existing target in one step (the replacement of
  // the data file, the one name the system replaces on purpose).
  std::function<int(const char* from, const char* to)> renameOver;
  // A second name for a file (link(2)); never follows a symbolic link.
  std::function<int(const char* from, const char* to)> link;
  // From now on every write on fd goes to the end of the file, in the same
  // step (O_APPEND).
  std::function<int(int fd)> appendAtEveryWrite;
  // flock(2) on an open descriptor (kLockExclusiveNow).
  std::function<int(int fd, int operation)> flock;
  // A lease on an open file (fcntl F_SETLEASE with kLeaseRead, kLeaseWrite
  // or kLeaseNone). While a read lease is held, another process that opens the
  // file for writing waits in its open until the lease is let go; a write
  // lease makes every opening wait. The signal that tells the holder of
  // such a wait (SIGIO) is ignored from the first lease on.
  std::function<int(int fd, int type)> setLease;
  // fcntl F_GETLEASE: the lease held on fd, or, while another process waits
  // in its open, the type the lease must give way to (kLeaseNone for a
  // writer).
  std::function<int(int fd)> getLease;
  std::function<std::int64_t(const char* path, const char* name, void* value, std::size_t size)> getxattr;
  std::function<std::int64_t(int fd, const char* name, void* value, std::size_t size)> fgetxattr;
  std::function<int(int fd, const char* name, const void* value, std::size_t size, int flags)> fsetxattr;
  std::function<int(int fd, const char* name)> fremovexattr;
  std::function<int(int fd, std::uint32_t mode)> fchmod;
  std::function<int(int fd, UserId owner, GroupId group)> fchown;
  // 1 when another process holds a lock on the open file that refuses the
  // access (reading, or writing as well), 0 when none does, -1 and errno.
  std::function<int(int fd, bool forWriting)> lockConflict;
  // The attribute byte a FAT file system keeps for the file; -1 where the
  // file system is not FAT.
  std::function<int(int fd, std::uint32_t* attributes)> fatAttributes;
  // The same for a path: -1 (ENOTTY) at once where the file system is not
  // FAT, so that a directory search costs no opening of every file.
  std::function<int(const char* path, std::uint32_t* attributes)> fatAttributesOfPath;
  std::function<int(int fd, std::int64_t length)> ftruncate;
  std::function<char*(char* buffer, std::size_t size)> getcwd;
  // Who the run is: its effective user and group, and its supplementary
  // groups (all of them, in any order).
  std::function<UserId()> geteuid;
  std::function<GroupId()> getegid;
  std::function<int(std::vector<GroupId>* groups)> getgroups;
  // The name of a user or a group; false when the host knows none.
  std::function<bool(UserId user, std::string* name)> userName;
  std::function<bool(GroupId group, std::string* name)> groupName;
  // This process's number.
  std::function<long()> processId;
  std::function<const char*(const char* name)> getenv;

  // Time.
  std::function<void(HostClock* now)> clock;
  // The wall clock that file times are taken from (CLOCK_REALTIME_COARSE)
  // and the length of its tick, both in nanoseconds.
  std::function<void(std::int64_t* now, std::int64_t* tick)> fileTimeClock;
  // Monotonic time that is cheap to read (the console reads it at every
  // operation): it moves in ticks and lags the exact time by less than
  // monotonicTickNanoseconds.
  HostFunction<std::uint64_t()> monotonicNanoseconds;
  std::function<std::uint64_t()> monotonicTickNanoseconds;
  std::function<void(int milliseconds)> sleep;

  // Terminal and process.
  std::function<bool(int fd)> isTerminal;
  std::function<bool(int fd)> isOpen;
  // Rows and columns of the terminal on fd; false when unknown.
  std::function<bool(int fd, int* rows, int* columns)> terminalSize;
  // From now on a change of the terminal's size (SIGWINCH) is noted.
  std::function<void()> watchTerminalSize;
  // True once for every run of changes noted since the last call.
  std::function<bool()> terminalResized;
  // Discards typed-ahead keys on fd, then waits for one key.
  std::function<void(int fd)> waitForKey;
  std::function<void()> ignoreInterrupt;
  // SIGPIPE ignored: a write to a pipe without reader fails with EPIPE.
  std::function<void()> ignoreBrokenPipe;
  // SIGXFSZ ignored: a write beyond the file-size limit (ulimit -f) fails
  // with EFBIG instead of ending the process.
  std::function<void()> ignoreFileSizeLimit;

  // Stop requests. From now on SIGTERM and SIGHUP (unless the caller set
  // them to be ignored) are noted instead of ending the process, and a call
  // they interrupt is not restarted, so that a run blocked on its screen
  // gets to its next step. Once a stop is noted, a write waits for room at
  // most a moment (see RobustWrite).
  std::function<void()> watchStopRequests;
  // The signal of the first stop request noted, or 0.
  HostFunction<int()> stopRequest;

  // The wall clock to the second with the local time zone's offset from UTC
  // at that moment (the time of a run's report and metrics).
  std::function<void(WallClock* now)> wallClock;

  // A run as root that becomes the owner of its configuration file. The
  // user database's account of a user: its primary group and every group
  // it is in; false when the host knows no such user.
  std::function<bool(UserId user, GroupId* group, std::vector<GroupId>* groups)> userGroups;
  // The process's supplementary groups, then its real, effective and saved
  // group, then its real, effective and saved user, all alike.
  std::function<int(const std::vector<GroupId>& groups)> setgroups;
  std::function<int(GroupId group)> setresgid;
  std::function<int(UserId user)> setresuid;
  // The type of the file system that holds an open file (statfs f_type).
  std::function<int(int fd, long* type)> fileSystemType;
  // A small text of the kernel's (/proc/locks, /proc/PID/comm), read whole.
  std::function<int(const char* path, std::string* bytes)> readKernelText;
  // Where a symbolic link points (readlink).
  std::function<int(const char* path, std::string* target)> readLink;
  // A directory resolved once: from now on every call of this table on the
  // host path `path` or on an entry directly in it reaches it through the
  // open directory `handle` (openat, fstatat, unlinkat, linkat, renameat),
  // never by the directory's path again, so a directory renamed or replaced
  // by a link meanwhile sends nothing elsewhere. A handle of -1 forgets it.
  std::function<void(const std::string& path, int handle)> resolveDirectory;
};

// The real POSIX wrappers.
HostCalls RealHost();
// The live table. Inline: the line loop asks for it several times a record.
inline HostCalls& Host() {
  static HostCalls table = RealHost();
  return table;
}
