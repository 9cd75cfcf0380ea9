/*
 * Helpers that make the host misbehave for a test. Most replace entries of the host table with
 * lambdas that fail, count or pass the call on to the entry they found, so they stack in the order
 * of installation and last until the table is reset. The others act on the real system: a child
 * process that holds a lock, a changed working directory, a small tmpfs and a probe for leases.
 * The classes among them undo their effect in their destructors.
 */
#include "support/file_faults.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

#include "host/host.h"
#include "support/run_program.h"

void FailWritesAfter(int goodWrites, int error, std::size_t shortBy) {
  // The counter is on the heap because the lambda's own captures are const, and copies of the
  // stored function must share one count.
  auto remaining = std::make_shared<int>(goodWrites);
  auto real = Host().write;
  Host().write = [=](int fd, const void* buffer, size_t count) -> ssize_t {
    // Descriptors 0 to 2 are tested first and use up none of the good writes. With goodWrites 2,
    // the third file write and those after it are hit.
    if (fd <= 2 || (*remaining)-- > 0) return real(fd, buffer, count);
    // A short write succeeds with fewer bytes and error goes unused: with shortBy 10, a request
    // for 100 bytes writes 90 and one for 4 writes none.
    if (shortBy > 0) return real(fd, buffer, count > shortBy ? count - shortBy : 0);
    errno = error;
    return -1;
  };
}

void FailReads(int error) {
  Host().read = [=](int, void*, size_t) -> ssize_t {
    errno = error;
    return -1;
  };
  Host().pread = [=](int, void*, size_t, off_t) -> ssize_t {
    errno = error;
    return -1;
  };
}

void FailOpens(int error) {
  Host().open = [=](const char*, int, mode_t) {
    errno = error;
    return -1;
  };
}

void FailCloses(int error) {
  auto real = Host().close;
  Host().close = [=](int fd) {
    // The descriptor really is closed before the failure is reported, so the test process doesn't
    // run out of them.
    real(fd);
    errno = error;
    return -1;
  };
}

void RefuseRenames(int error) {
  Host().renameNoReplace = [=](const char*, const char*) {
    errno = error;
    return -1;
  };
}

void RefuseLinks(int error) {
  Host().link = [=](const char*, const char*) {
    errno = error;
    return -1;
  };
}

void RefuseSecondRename(int error) {
  auto renames = std::make_shared<int>(0);
  auto rename = Host().renameNoReplace;
  Host().renameNoReplace = [=](const char* from, const char* to) {
    // Only the second call is refused; a third, such as an attempt to put a name back, goes
    // through.
    if (++*renames == 2) {
      errno = error;
      return -1;
    }
    return rename(from, to);
  };
}

// The hooks and the caller share the returned object, so it can be read while the run goes on.
// Counting comes before the real call: failed calls count too, and bytesWritten sums the bytes
// asked for.
std::shared_ptr<TransferCounts> CountTransfers() {
  auto counts = std::make_shared<TransferCounts>();
  auto write = Host().write;
  auto read = Host().read;
  auto pread = Host().pread;
  auto lseek = Host().lseek;
  Host().write = [=](int fd, const void* buffer, size_t count) {
    ++counts->writes;
    counts->bytesWritten += count;
    return write(fd, buffer, count);
  };
  Host().read = [=](int fd, void* buffer, size_t count) {
    ++counts->reads;
    return read(fd, buffer, count);
  };
  Host().pread = [=](int fd, void* buffer, size_t count, off_t offset) {
    ++counts->preads;
    return pread(fd, buffer, count, offset);
  };
  Host().lseek = [=](int fd, off_t offset, int whence) {
    ++counts->seeks;
    return lseek(fd, offset, whence);
  };
  return counts;
}

// Two pipes join parent and child: ready brings back one byte telling whether the lock was
// obtained, and wait keeps the holder alive until the parent closes its end. The constructor
// returns only after that byte or the end of the pipe, so when holding is true the lock is already
// in force.
LockHolder::LockHolder(const std::string& hostPath, LockKind kind) {
  int ready[2], wait[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(wait) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    ::close(wait[1]);
    const bool viaFlock = kind == LockKind::FlockShared || kind == LockKind::FlockExclusive;
    // A write lock through fcntl needs a descriptor open for writing; the other kinds manage with
    // a read-only one. The range's zero length covers the whole file.
    const int fd = ::open(hostPath.c_str(), kind == LockKind::FcntlWrite ? O_RDWR : O_RDONLY);
    struct flock range = {};
    range.l_type = kind == LockKind::FcntlWrite ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    const int locked = viaFlock ? ::flock(fd, kind == LockKind::FlockExclusive ? LOCK_EX : LOCK_SH)
                                : ::fcntl(fd, F_SETLK, &range);
    // A failed open lands here too, as locking descriptor -1 fails. The zero byte differs from the
    // shell's '1', so holding stays false.
    if (fd < 0 || locked != 0) {
      const char refused = 0;
      _exit(::write(ready[1], &refused, 1) == 1 ? 0 : 1);
    }
    // The lock is held by another program, not by this test's executable
    // (which is valgrind's under valgrind, as a run of the program is then):
    // a shell that says it holds it, then waits until the parent closes its
    // end (or dies). The lock goes with the process through exec.
    ::dup2(wait[0], 0);
    ::dup2(ready[1], 1);
    ::execl("/bin/sh", "sh", "-c", "echo 1; exec cat >/dev/null", static_cast<char*>(nullptr));
    _exit(1);
  }
  ::close(ready[1]);
  ::close(wait[0]);
  if (pid < 0) {
    ::close(ready[0]);
    ::close(wait[1]);
    return;
  }
  child = pid;
  release = wait[1];
  char ok = 0;
  holding = ::read(ready[0], &ok, 1) == 1 && ok == '1';
  ::close(ready[0]);
}

LockHolder::~LockHolder() {
  // Closing comes first: cat ends at the end of its input, and without that waitpid would wait
  // forever.
  if (release >= 0) ::close(release);
  if (child > 0) {
    int status;
    ::waitpid(child, &status, 0);
  }
}

bool RunningAsRoot() { return ::geteuid() == 0; }

WorkingDirectory::WorkingDirectory(const std::string& path) {
  char buffer[4096];
  // Saved before the change; if chdir then throws, the directory is still the old one and the
  // destructor doesn't run.
  saved = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
  if (::chdir(path.c_str()) != 0) throw std::runtime_error("cannot change to " + path);
}

WorkingDirectory::~WorkingDirectory() {
  if (::chdir(saved.c_str()) != 0) {
  }
}

std::shared_ptr<std::vector<HostAccess>> DenyAccess(std::vector<HostAccess> denied) {
  auto asked = std::make_shared<std::vector<HostAccess>>();
  auto real = Host().open;
  Host().open = [=](const char* path, int flags, mode_t mode) {
    // A directory's opening (the one a run holds) asks for no file access.
    if (flags & O_DIRECTORY) return real(path, flags, mode);
    // O_RDONLY is 0 and can't be tested as a flag, so the access bits are masked out and compared
    // as a whole.
    const int bits = flags & O_ACCMODE;
    const HostAccess access = bits == O_RDWR ? HostAccess::ReadWrite : bits == O_WRONLY ? HostAccess::Write : HostAccess::Read;
    // Recorded before the decision, so the list holds refused attempts as well, in the order they
    // were made.
    asked->push_back(access);
    for (HostAccess refused : denied) {
      if (refused == access) {
        errno = EACCES;
        return -1;
      }
    }
    return real(path, flags, mode);
  };
  return asked;
}

void SetPermissions(const std::string& hostPath, unsigned mode) {
  if (::chmod(hostPath.c_str(), static_cast<mode_t>(mode)) != 0) throw std::runtime_error("cannot chmod " + hostPath);
}

void MakeSymlink(const std::string& target, const std::string& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("cannot link " + link);
}

void RemoveHostFile(const std::string& hostPath) { ::unlink(hostPath.c_str()); }

// Mounting needs root. Without it, or when mount fails, mounted stays false and directory remains
// an ordinary folder with no size limit.
SmallDisk::SmallDisk(int kilobytes) {
  if (!RunningAsRoot()) return;
  ProgramOptions options;
  options.program = "/bin/mount";
  options.arguments = {"-t", "tmpfs", "-o", "size=" + std::to_string(kilobytes) + "k", "tmpfs", directory.root};
  options.environment = TestEnvironment();
  options.timeoutSeconds = 10;
  mounted = RunRedirected(options).status == 0;
}

// The unmount happens in the destructor's body, thus before the directory member is itself
// destroyed.
SmallDisk::~SmallDisk() {
  if (!mounted) return;
  ProgramOptions options;
  options.program = "/bin/umount";
  options.arguments = {directory.root};
  options.environment = TestEnvironment();
  options.timeoutSeconds = 10;
  RunRedirected(options);
}

bool HostGivesLeasesIn(const std::string& directory) {
  const std::string path = directory + "/lease-probe";
  // O_EXCL means an existing file of that name is never taken over; the answer is then false, as
  // it is when the directory can't be written.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  const bool given = Host().setLease(fd, F_WRLCK) == 0;
  if (given) Host().setLease(fd, F_UNLCK);
  ::close(fd);
  ::unlink(path.c_str());
  return given;
}
