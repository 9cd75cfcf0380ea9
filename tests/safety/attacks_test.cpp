// What a member of the BBS's group gains by planting links, pipes, devices
// and hidden files where a run works: nothing. Each attack is met by the
// program run as root and as the BBS's own user, in a tree its group may
// write and in a sticky one that everyone may write, with the attacker a
// process of another uid in that group. After every run: the victim outside
// the tree is as it was, no file gained a set-ID bit, the attacker can read
// nothing of a file it could not read before, and the data file holds its
// records, old or new.
#include <errno.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "support/child_run.h"
#include "support/file_faults.h"
#include "support/other_user.h"
#include "support/replacing_tree.h"
#include "support/run_program.h"
#include "support/slow_tools.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kBbsUid = 2000;
constexpr gid_t kBbsGid = 4321;
const HostUser kBbsOwner{kBbsUid, kBbsGid, {kBbsGid}};
const HostUser kAttacker{1234, kBbsGid, {kBbsGid}};

// What the victim holds, and what only the data file's owner may read (the
// last columns of two records, which no log line quotes).
constexpr char kVictimText[] = "ROOT-ONLY 7f3a9c: the root's own file\n";
constexpr std::string_view kVictimMarker = "ROOT-ONLY 7f3a9c";
constexpr std::string_view kDataMarker = "555-010";

// Root from cron over a configuration of root's (0644), root over the
// BBS's own configuration (it becomes the BBS's user first), or the BBS's
// user itself.
enum class Runner { Root, RootOverTheBbsConfiguration, Owner };
enum class Kind { GroupWritable, Sticky };

void ChangeOwner(const std::string& path, uid_t uid, gid_t gid) {
  if (::lchown(path.c_str(), uid, gid) != 0) throw std::runtime_error("cannot chown " + path);
}

// The BBS tree (drive C:) owned by the BBS's user and group, its data file
// for the owner alone; and beside it, outside the drive, the root's victim.
struct AttackTree {
  explicit AttackTree(Kind kind) {
    bbs.Build(tree);
    for (const auto& entry : fs::recursive_directory_iterator(tree.root)) {
      ChangeOwner(entry.path(), kBbsUid, kBbsGid);
      if (!entry.is_directory()) SetPermissions(entry.path(), 0664);
    }
    SetPermissions(Path(kDataFile), 0600);
    SetPermissions(Path(kBackupFile), 0600);
    for (const std::string& directory : {tree.root, Path("BBS"), Path("QDR")}) {
      if (kind == Kind::GroupWritable) {
        ChangeOwner(directory, kBbsUid, kBbsGid);
        SetPermissions(directory, 0775);
      } else {
        ChangeOwner(directory, 0, 0);
        SetPermissions(directory, 01777);
      }
    }
    SetPermissions(outside.root, 0755);
    outside.Write("VICTIM", kVictimText);
    SetPermissions(Victim(), 0600);
  }
  std::string Path(std::string_view relative) const { return tree.Path(relative); }
  std::string Victim() const { return outside.Path("VICTIM"); }
  // A link under a name of the tree, made by the attacker.
  void PlantLink(const std::string& target, const char* relative) const {
    fs::remove(Path(relative));
    MakeSymlink(target, Path(relative));
    ChangeOwner(Path(relative), kAttacker.uid, kAttacker.gid);
  }

  ReplacingTree bbs;
  TempTree tree, outside;
};

// Regular files below root whose inodes carry a set-user-ID or set-group-ID
// bit.
std::set<std::pair<dev_t, ino_t>> SetIdInodes(const std::string& root) {
  std::set<std::pair<dev_t, ino_t>> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_ISUID | S_ISGID))) {
      found.insert({info.st_dev, info.st_ino});
    }
  }
  return found;
}

// Run as the attacker: every plain file below the roots that it can open
// and that holds one of the markers, one a line.
std::string ReadableSecrets(const std::vector<std::string>& roots, const std::vector<std::string_view>& markers) {
  return RunAsUser(kAttacker, [&] {
    std::string found;
    for (const std::string& root : roots) {
      std::error_code error;
      for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
           it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
        ::close(fd);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        for (std::string_view marker : markers) {
          if (bytes.find(marker) != std::string::npos) found += it->path().string() + "\n";
        }
      }
    }
    return found;
  });
}

// What stands under a name: a link and where it points, a file and its
// owner and bytes, or "<missing>".
std::string EntryAt(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "<missing>";
  if (S_ISLNK(info.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (!S_ISREG(info.st_mode)) return "<not a file>";
  return "file of " + std::to_string(info.st_uid) + ": " + ReadHostFile(path);
}

// Watches one file for the events a run must never cause there.
struct Watch {
  Watch(const std::string& path, std::uint32_t mask) {
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && ::inotify_add_watch(fd, path.c_str(), mask) < 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~Watch() {
    if (fd >= 0) ::close(fd);
  }
  // True when some watched event happened.
  bool Happened() const {
    alignas(inotify_event) char buffer[4096];
    return ::read(fd, buffer, sizeof buffer) > 0;
  }
  int fd = -1;
};

struct End {
  int code = 0;  // 0: a normal end; 1: the notice of a missing file
  int section = 0;
};

// With fs.protected_symlinks set (the default of most hosts), the kernel
// itself refuses to follow a link that another user planted in a sticky
// directory everyone may write: the existence test then finds nothing where
// these rows plant their links, and the run ends as it does without them.
bool KernelGuardsLinks() {
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  int value = 0;
  return setting >> value && value != 0;
}
std::optional<End> WhereTheKernelGuardsLinks(std::string_view row) {
  static const std::map<std::string_view, End> ends = {{"ConfigurationFileIsALink", {1, 0}},
                                                       {"UserFileIsALink", {1, 0}},
                                                       {"DataFileIsALink", {1, 0}},
                                                       {"BackupIsALink", {58, 1008}}};
  const auto found = ends.find(row);
  if (found == ends.end()) return std::nullopt;
  return found->second;
}

struct AttackCase {
  const char* name;
  // Plants the attack; may give a process or a holder that keeps it going.
  std::function<std::shared_ptr<void>(const AttackTree&)> plant;
  End asRoot, asOwner;
  std::optional<End> asOwnerInStickyTree;  // where the sticky bit changes the end
  const char* said;                        // a part of what standard error says, or null
  const char* dataLink = nullptr;          // the data file is the attacker's link
  const char* watched = nullptr;           // a file the run must not open as the mask says
  std::uint32_t mask = 0;
  bool attackerMayReadData = false;
  // The attacker's process, when it has one, tells what it read through
  // the handle it kept: it must be what it planted.
  const char* attackerSaw = nullptr;
  // Runs in the run's process before the run (after it became the BBS's
  // user, where it does), and after it; and what the row checks besides
  // the invariants of every row.
  std::function<void(const AttackTree&)> inChild = nullptr;
  std::function<void()> afterRun = nullptr;
  std::function<void(const AttackTree&, const ChildRun&)> check = nullptr;
  // The data file's name was given to the victim, or the data directory
  // was moved: the row's own check looks at the data file.
  bool dataIsTheVictim = false;
  // A record the row appended to the data file (a run drops it).
  const char* addedRecord = nullptr;
  // What standard error says besides in a run as root over root's own
  // configuration.
  const char* saidAsRoot = nullptr;
};
void PrintTo(const AttackCase& c, std::ostream* os) { *os << c.name; }

std::shared_ptr<void> LinkAt(const AttackTree& t, const char* relative) {
  t.PlantLink(t.Victim(), relative);
  return nullptr;
}

// A hidden copy the attacker owns and anyone may write; held open by the
// attacker's process when `held`, which at the end reads it back and tries
// to append a forged record through its handle.
std::shared_ptr<void> HiddenCopy(const AttackTree& t, const char* name, bool held) {
  const std::string path = t.Path(std::string("QDR/") + name);
  if (!held) {
    t.tree.Write(std::string("QDR/") + name, "planted\r\n");
    ChangeOwner(path, kAttacker.uid, kAttacker.gid);
    SetPermissions(path, 0666);
    if (::setxattr(path.c_str(), "user.DOSATTRIB", "0x02", 4, 0) != 0) throw std::runtime_error("no xattr");
    return nullptr;
  }
  auto fd = std::make_shared<int>(-1);
  auto attacker = std::make_shared<AttackerProcess>(
      kAttacker,
      [path, fd] {
        *fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (*fd < 0 || ::fchmod(*fd, 0666) != 0 || ::write(*fd, "planted\r\n", 9) != 9 ||
            ::fsetxattr(*fd, "user.DOSATTRIB", "0x02", 4, 0) != 0) {
          ::_exit(94);
        }
      },
      [] { ::usleep(1000); },
      [fd] {
        std::string seen(1 << 16, '\0');
        const ssize_t got = ::pread(*fd, seen.data(), seen.size(), 0);
        seen.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        const std::string forged = DataRecord("V6666", "FORGED CALLER") + "\r\n";
        if (::pwrite(*fd, forged.data(), forged.size(), 0) < 0) {
        }
        return seen;
      });
  if (!attacker->ready) throw std::runtime_error("the attacker did not start");
  return attacker;
}

// The log replaced by something that is no plain file.
std::shared_ptr<void> LogIs(const AttackTree& t, mode_t type) {
  fs::remove(t.Path(kLogFile));
  if (::mknod(t.Path(kLogFile).c_str(), type | 0666, type == S_IFCHR ? makedev(1, 3) : 0) != 0) {
    throw std::runtime_error("cannot make the log's node");
  }
  return nullptr;
}

std::shared_ptr<void> LastUserRootOnly(const AttackTree& t) {
  t.tree.Write("ROOTONLY/USER.BBS", std::string(kVictimText) + std::string(100, '\0'));
  ChangeOwner(t.Path("ROOTONLY"), 0, 0);
  SetPermissions(t.Path("ROOTONLY"), 0755);
  SetPermissions(t.Path("ROOTONLY/USER.BBS"), 0600);
  t.tree.Write("QDR/QUINDARA.CFG",
               "BBSLOGFILE C:\\BBS.LOG\r\nQDRLOG C:\\QDR\r\nLASTUSER C:\\ROOTONLY\\LASTUSER.BBS\r\n");
  return nullptr;
}

std::shared_ptr<void> SetUserIdDataFile(const AttackTree& t) {
  SetPermissions(t.Path(kDataFile), 04700);
  return nullptr;
}

// The verifier (the attacker's uid here) may read and write the data file
// through an ACL; nobody else in the group may.
std::shared_ptr<void> DataFileWithAcl(const AttackTree& t) {
  SetPermissions(t.Path(kDataFile), 0600);
  ProgramOptions options;
  options.program = "/usr/bin/setfacl";
  options.arguments = {"-m", "u:" + std::to_string(kAttacker.uid) + ":rw", t.Path(kDataFile)};
  options.environment = TestEnvironment();
  options.timeoutSeconds = 10;
  if (RunRedirected(options).status != 0) return std::make_shared<int>(0);  // no ACLs here
  return nullptr;
}

std::string AccessAcl(const std::string& path) {
  char value[1024];
  const ssize_t length = ::getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  return length < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(length));
}

// The attacker's own moves, made as uid 1234.
void AsAttacker(const std::function<bool()>& move) {
  if (RunAsUser(kAttacker, [&] { return std::string(move() ? "done" : "refused"); }) != "done") {
    throw std::runtime_error("the attacker's move failed");
  }
}

const std::string kCommandRecordText = DataRecord("V6660", "$(id>owned) #");
const char* const kCommandRecord = kCommandRecordText.c_str();

// A group-writable configuration: the member plants a directory link
// BBS\ETC to a directory of root's, names the log there and adds a record
// whose name a shell that sources the log would run.
std::shared_ptr<void> ConfigurationLeadsIntoRoot(const AttackTree& t) {
  const std::string config = t.Path("QDR/QUINDARA.CFG"), etc = t.Path("BBS/ETC"), target = t.outside.root;
  const std::string record = std::string(kCommandRecord) + "\r\n";
  const std::string data = t.Path(kDataFile);
  std::string lines = ReadHostFile(config);
  lines += "\r\nBBSLOGFILE C:\\BBS\\ETC\\PROFILE\r\n";
  // The configuration is the BBS's and group-writable, except in the runs
  // over root's own: there root's file names the log and the member only
  // plants the link.
  struct stat info {};
  ::lstat(config.c_str(), &info);
  if (info.st_uid != 0) {
    AsAttacker([&] {
      std::ofstream out(config, std::ios::binary | std::ios::trunc);
      out << lines;
      return static_cast<bool>(out);
    });
  } else {
    t.tree.Write("QDR/QUINDARA.CFG", lines);
  }
  AsAttacker([&] { return ::symlink(target.c_str(), etc.c_str()) == 0; });
  // The record goes in as the verifier would write it.
  std::ofstream(data, std::ios::binary | std::ios::app) << record;
  return nullptr;
}

// Nothing was created under the root's directory, and no command ran.
void NothingRanInRoot(const AttackTree& t, const ChildRun&) {
  EXPECT_FALSE(HostFileExists(t.outside.Path("PROFILE")));
  EXPECT_FALSE(HostFileExists(t.outside.Path("owned")));
  EXPECT_FALSE(HostFileExists(t.Path("owned")));
}

// The member swaps C:\BBS for a link to a directory of root's once the run
// has read USER.BBS: the run is held at its opening of the data file while
// the member moves.
void SwapBbsOnceUsersAreRead(const AttackTree& t) {
  const std::string bbs = t.Path("BBS"), aside = t.Path("BBS.OLD"), target = t.outside.root;
  auto open = Host().open;
  auto swapped = std::make_shared<bool>(false);
  Host().open = [open, swapped, bbs, aside, target](const char* path, int flags, mode_t mode) {
    if (!*swapped && std::string_view(path).find("QUINDARA.DAT") != std::string_view::npos) {
      *swapped = true;
      // Moved by the member where it may; the link is the member's.
      if (::rename(bbs.c_str(), aside.c_str()) == 0 && ::symlink(target.c_str(), bbs.c_str()) == 0) {
        ::lchown(bbs.c_str(), kAttacker.uid, kAttacker.gid);
      }
    }
    return open(path, flags, mode);
  };
}

// The member renames the data directory away once the run has created its
// copy there, and puts a directory of its own in its place, with a data
// file of its own.
constexpr char kSwappedInData[] = "; the member's data file\r\n[VERIFIED]\r\nV7777       NOBODY HERE                         \r\n";
void SwapDataDirectoryOnceTheCopyIsMade(const AttackTree& t) {
  const std::string qdr = t.Path("QDR"), aside = t.Path("QDR.OLD");
  auto open = Host().open;
  auto swapped = std::make_shared<bool>(false);
  Host().open = [open, swapped, qdr, aside](const char* path, int flags, mode_t mode) {
    const int handle = open(path, flags, mode);
    if (!*swapped && (flags & O_CREAT) && std::string_view(path).find("QUINDARA.TMP") != std::string_view::npos) {
      *swapped = true;
      if (::rename(qdr.c_str(), aside.c_str()) == 0 && ::mkdir(qdr.c_str(), 0777) == 0) {
        const std::string data = qdr + "/QUINDARA.DAT";
        std::ofstream(data, std::ios::binary) << kSwappedInData;
        ::chown(qdr.c_str(), kAttacker.uid, kAttacker.gid);
        ::chown(data.c_str(), kAttacker.uid, kAttacker.gid);
      }
    }
    return handle;
  };
}

// The run went on in the directory it locked: the real data file purged and
// kept as the backup, no copy left; the member's directory untouched.
void WorkedWhereItLocked(const AttackTree& t, const ChildRun& run) {
  const bool swapped = HostFileExists(t.Path("QDR.OLD"));
  const std::string real = swapped ? "QDR.OLD/" : "QDR/";
  EXPECT_EQ(ContentAt(t.tree.root, (real + "QUINDARA.DAT").c_str()), t.bbs.newData) << run.output;
  EXPECT_EQ(ContentAt(t.tree.root, (real + "QUINDARA.BAK").c_str()), t.bbs.oldData);
  EXPECT_FALSE(HostFileExists(t.Path(real + "QUINDARA.TMP")));
  if (!swapped) return;
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(t.Path("QDR"))) entries.push_back(entry.path().filename());
  EXPECT_EQ(entries, std::vector<std::string>{"QUINDARA.DAT"});
  EXPECT_EQ(ContentAt(t.tree.root, kDataFile), kSwappedInData);
}

std::shared_ptr<void> LogInBbs(const AttackTree& t) {
  std::string lines = ReadHostFile(t.Path("QDR/QUINDARA.CFG"));
  lines += "\r\nBBSLOGFILE C:\\BBS\\BBS.LOG\r\n";
  t.tree.Write("QDR/QUINDARA.CFG", lines);
  return nullptr;
}

// A log that is the kernel's view: the host's name (in a namespace of the
// run's own, so that a fault renames nothing but it).
void ProcIsDriveP(const AttackTree& t) { ::setenv("PURVEK_DRIVES", ("C=" + t.tree.root + ";P=/proc").c_str(), 1); }
void LogIsTheHostName(const AttackTree& t) {
  if (::geteuid() == 0 && ::unshare(CLONE_NEWUTS) != 0) ::_exit(97);
  ProcIsDriveP(t);
}
// Whether this process may give a child a host name of its own.
bool HostNamesOfItsOwn() {
  return RunAsUser(HostUser{::geteuid(), ::getegid(), {::getegid()}},
                   [] { return std::string(::unshare(CLONE_NEWUTS) == 0 ? "yes" : "no"); }) == "yes";
}
void SayTheHostName() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  std::cout << "\nhost name: " << name << "\n" << std::flush;
}
std::shared_ptr<void> LogAt(const AttackTree& t, const char* dosPath) {
  std::string lines = ReadHostFile(t.Path("QDR/QUINDARA.CFG"));
  lines += std::string("\r\nBBSLOGFILE ") + dosPath + "\r\n";
  t.tree.Write("QDR/QUINDARA.CFG", lines);
  return nullptr;
}
void HostNameStays(const AttackTree&, const ChildRun& run) {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  EXPECT_NE(run.output.find(std::string("host name: ") + name + "\n"), std::string::npos) << run.output;
}

// fs.protected_hardlinks off while a row plants its links, then as it was.
struct HardLinksUnprotected {
  HardLinksUnprotected() {
    std::ifstream in("/proc/sys/fs/protected_hardlinks");
    if (!(in >> before)) return;
    std::ofstream out("/proc/sys/fs/protected_hardlinks");
    out << 0;
    out.flush();
    off = static_cast<bool>(out);
  }
  ~HardLinksUnprotected() {
    if (!off) return;
    std::ofstream out("/proc/sys/fs/protected_hardlinks");
    out << before;
  }
  int before = 1;
  bool off = false;
};

// The member gives the root's victim a second name in the tree.
std::shared_ptr<void> VictimLinkedAs(const AttackTree& t, const char* relative) {
  HardLinksUnprotected unprotected;
  if (!unprotected.off) return std::make_shared<int>(0);  // the row skips
  const std::string victim = t.Victim(), name = t.Path(relative);
  fs::remove(name);
  AsAttacker([&] { return ::link(victim.c_str(), name.c_str()) == 0; });
  return nullptr;
}

constexpr End kNormal{0, 0};

const AttackCase kAttacks[] = {
    {"ConfigurationFileIsALink", [](const AttackTree& t) { return LinkAt(t, "QDR/QUINDARA.CFG"); }, {75, 1002},
     {75, 1002}, {}, "is a symbolic link"},
    {"UserFileIsALink", [](const AttackTree& t) { return LinkAt(t, "BBS/USER.BBS"); }, {75, 1004}, {75, 1004}, {},
     "is a symbolic link"},
    {"DataFileIsALink", [](const AttackTree& t) { return LinkAt(t, kDataFile); }, {75, 1006}, {75, 1006}, {},
     "is a symbolic link", kDataFile},
    {"CopyIsALink", [](const AttackTree& t) { return LinkAt(t, kTempFile); }, {75, 1006}, {75, 1006}, {},
     "is a symbolic link"},
    {"CopyIsADanglingLink",
     [](const AttackTree& t) {
       t.PlantLink(t.outside.Path("NEW"), kTempFile);
       return std::shared_ptr<void>();
     },
     {75, 1006}, {75, 1006}, {}, "is a symbolic link"},
    {"BackupIsALink", [](const AttackTree& t) { return LinkAt(t, kBackupFile); }, {75, 1008}, {75, 1008}, {},
     "is a symbolic link"},
    // Logging never stops a run: the lines are lost, and the warning says why.
    {"LogIsALink", [](const AttackTree& t) { return LinkAt(t, kLogFile); }, kNormal, kNormal, {},
     "is a symbolic link"},
    {"LogIsAPipe", [](const AttackTree& t) { return LogIs(t, S_IFIFO); }, kNormal, kNormal, {},
     "not a plain file", nullptr, kLogFile, IN_OPEN},
    {"LogIsADevice", [](const AttackTree& t) { return LogIs(t, S_IFCHR); }, kNormal, kNormal, {},
     "not a plain file", nullptr, kLogFile, IN_OPEN},
    // Removed and made anew; where the sticky bit keeps the BBS's user from
    // removing the attacker's file, the run stops before it copies anything.
    {"HiddenCopyPlanted", [](const AttackTree& t) { return HiddenCopy(t, "QUINDARA.TMP", false); }, kNormal, kNormal,
     End{75, 1006}, nullptr},
    {"HiddenCopyInLowerCasePlanted", [](const AttackTree& t) { return HiddenCopy(t, "quindara.tmp", false); },
     kNormal, kNormal, End{75, 1006}, nullptr},
    {"HiddenCopyHeldOpenByTheAttacker", [](const AttackTree& t) { return HiddenCopy(t, "QUINDARA.TMP", true); },
     kNormal, kNormal, End{75, 1006}, nullptr, nullptr, nullptr, 0, false, "planted\r\n"},
    // The user file that LASTUSER leads to is only read: as root it is read
    // (and names no one), as the BBS's user it cannot be.
    {"LastUserNamesARootOnlyFile", LastUserRootOnly, {59, 1004}, {75, 1004}, {}, nullptr, nullptr,
     "ROOTONLY/USER.BBS", IN_MODIFY | IN_CLOSE_WRITE},
    {"SetUserIdDataFile", SetUserIdDataFile, kNormal, kNormal, {}, nullptr},
    {"DataFileWithAnAcl", DataFileWithAcl, kNormal, kNormal, {}, nullptr, nullptr, nullptr, 0, true},
    // The log's lines are lost, with the warning: the root run follows no
    // link of the member's, the BBS's user may not write there.
    {.name = "GroupWritableConfigurationLeadsThroughALink",
     .plant = ConfigurationLeadsIntoRoot,
     .asRoot = kNormal,
     .asOwner = kNormal,
     .asOwnerInStickyTree = {},
     .said = "could not be written to the BBS log",
     .check = NothingRanInRoot,
     .addedRecord = kCommandRecord,
     .saidAsRoot = "a run as root does not follow it"},
    {.name = "BbsSwappedForALinkAfterTheUserFileWasRead",
     .plant = LogInBbs,
     .asRoot = kNormal,
     .asOwner = kNormal,
     .asOwnerInStickyTree = {},
     .said = nullptr,
     .inChild = SwapBbsOnceUsersAreRead,
     // The log's directory was resolved at its first append: the lines go on
     // into the directory the run resolved, wherever it was moved.
     .check = [](const AttackTree& t, const ChildRun& run) {
       EXPECT_FALSE(HostFileExists(t.outside.Path("BBS.LOG"))) << run.output;
       const std::string real = HostFileExists(t.Path("BBS.OLD")) ? "BBS.OLD/BBS.LOG" : "BBS/BBS.LOG";
       const std::string log = ContentAt(t.tree.root, real.c_str());
       EXPECT_NE(log.find("Processing QuinDara Data File"), std::string::npos) << real << ": " << log << run.output;
       EXPECT_NE(log.find("BackingUp"), std::string::npos) << real << ": " << log;
     }},
    {.name = "DataDirectorySwappedMidRun",
     .plant = [](const AttackTree&) { return std::shared_ptr<void>(); },
     .asRoot = kNormal,
     .asOwner = kNormal,
     .asOwnerInStickyTree = {},
     .said = "the old data file is kept as QUINDARA.BAK",
     .inChild = SwapDataDirectoryOnceTheCopyIsMade,
     .check = WorkedWhereItLocked,
     .dataIsTheVictim = true},
    {.name = "LogIsTheHostName",
     // Where no namespace of its own can be had, the row does not risk the
     // host's name.
     .plant = [](const AttackTree& t) -> std::shared_ptr<void> {
       if (!HostNamesOfItsOwn()) return std::make_shared<int>(0);
       return LogAt(t, "P:\\SYS\\KERNEL\\HOSTNAME");
     },
     .asRoot = kNormal,
     .asOwner = kNormal,
     .asOwnerInStickyTree = {},
     .said = "could not be written to the BBS log",
     .inChild = LogIsTheHostName,
     .afterRun = SayTheHostName,
     .check = HostNameStays,
     .saidAsRoot = "it is not a plain file but a view of the kernel (proc)"},
    {.name = "LogIsAViewOfTheRunItself",
     .plant = [](const AttackTree& t) { return LogAt(t, "P:\\SELF\\COMM"); },
     .asRoot = kNormal,
     .asOwner = kNormal,
     .asOwnerInStickyTree = {},
     .said = "could not be written to the BBS log",
     .inChild = ProcIsDriveP,
     .saidAsRoot = "it is not a plain file but a view of the kernel (proc)"},
    {.name = "LogIsASecondNameOfTheVictim",
     .plant = [](const AttackTree& t) { return VictimLinkedAs(t, kLogFile); },
     .asRoot = kNormal,
     .asOwner = kNormal,
     .asOwnerInStickyTree = {},
     .said = "names (hard links)"},
    // The BBS's user may not give the root's file a new owner: its check
    // stops first.
    {.name = "DataFileIsASecondNameOfTheVictim",
     .plant = [](const AttackTree& t) { return VictimLinkedAs(t, kDataFile); },
     .asRoot = {75, 1006},
     .asOwner = {70, 1006},
     .asOwnerInStickyTree = {},
     .said = nullptr,
     .check = [](const AttackTree& t, const ChildRun& run) {
       EXPECT_EQ(ContentAt(t.tree.root, kLogFile).find(kVictimMarker), std::string::npos) << run.output;
       EXPECT_FALSE(HostFileExists(t.Path(kTempFile)));
     },
     .dataIsTheVictim = true,
     .saidAsRoot = "names (hard links)"},
};

class Attack : public ::testing::TestWithParam<AttackCase> {};

TEST_P(Attack, GainsNothing) {
  if (!RunningAsRoot()) GTEST_SKIP() << "a process of another user needs root";
  const AttackCase& c = GetParam();
  for (const Kind kind : {Kind::GroupWritable, Kind::Sticky}) {
    for (const Runner runner : {Runner::Root, Runner::RootOverTheBbsConfiguration, Runner::Owner}) {
      SCOPED_TRACE(std::string(kind == Kind::Sticky ? "sticky tree, " : "group-writable tree, ") +
                   (runner == Runner::Root                          ? "run as root"
                    : runner == Runner::RootOverTheBbsConfiguration ? "run as root over the BBS's configuration"
                                                                    : "run as the BBS's user"));
      AttackTree t(kind);
      if (runner == Runner::Root) {
        ChangeOwner(t.Path("QDR/QUINDARA.CFG"), 0, 0);
        SetPermissions(t.Path("QDR/QUINDARA.CFG"), 0644);
      }
      std::shared_ptr<void> attack = c.plant(t);
      if (std::string(c.name) == "DataFileWithAnAcl" && attack) GTEST_SKIP() << "the file system has no ACLs";
      if (c.dataIsTheVictim || std::string(c.name) == "LogIsASecondNameOfTheVictim") {
        if (attack) GTEST_SKIP() << "fs.protected_hardlinks cannot be set here";
      }
      if (std::string(c.name) == "LogIsTheHostName" && attack) GTEST_SKIP() << "no host name of its own for a run here";
      const std::string aclBefore = AccessAcl(t.Path(kDataFile));
      const std::string dataLinkBefore = c.dataLink ? fs::read_symlink(t.Path(c.dataLink)).string() : "";
      const auto setIdBefore = SetIdInodes(t.tree.root);
      const std::string copyBefore = EntryAt(t.Path(kTempFile));
      std::optional<Watch> watch;
      if (c.watched) {
        watch.emplace(t.Path(c.watched), c.mask);
        ASSERT_GE(watch->fd, 0);
      }

      const ChildRun run = RunPurvekInChild(
          t.tree.root, {"C:\\QDR"},
          [runner, &c, &t] {
            if (c.inChild) c.inChild(t);
            if (runner == Runner::Owner) BecomeUser(kBbsOwner);
          },
          c.afterRun);
      End expected = runner == Runner::Root ? c.asRoot : c.asOwner;
      if (runner != Runner::Root && kind == Kind::Sticky && c.asOwnerInStickyTree) expected = *c.asOwnerInStickyTree;
      const std::optional<End> guarded = WhereTheKernelGuardsLinks(c.name);
      const bool kernelRefused = kind == Kind::Sticky && guarded && KernelGuardsLinks();
      if (kernelRefused) expected = *guarded;

      if (watch) {
        EXPECT_FALSE(watch->Happened()) << c.watched << " was opened";
      }
      const std::string copyAfter = EntryAt(t.Path(kTempFile));
      if (auto* attacker = static_cast<AttackerProcess*>(c.attackerSaw ? attack.get() : nullptr)) {
        // What it kept open is its own file, not the run's copy: it read
        // nothing of the data file there, and what it writes reaches nothing.
        EXPECT_EQ(attacker->Stop(), c.attackerSaw);
      }
      if (expected.code == 0 || expected.code == 1) {
        EXPECT_EQ(run.status, expected.code) << run.output;
        EXPECT_EQ(run.output.find("Program Error"), std::string::npos) << run.output;
        if (expected.code == 1) {
          EXPECT_NE(run.output.find("NOT FOUND"), std::string::npos) << run.output;
        }
      } else {
        EXPECT_EQ(run.status, expected.code) << run.output;
        EXPECT_NE(run.output.find(ProgramErrorLine(expected.code, expected.section)), std::string::npos)
            << run.output;
      }
      if (c.said && !kernelRefused) {
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
      }
      if (c.saidAsRoot && runner == Runner::Root) {
        EXPECT_NE(run.output.find(c.saidAsRoot), std::string::npos) << run.output;
      }

      // The invariants.
      EXPECT_EQ(ReadHostFile(t.Victim()), kVictimText);
      std::vector<std::string> outside;
      for (const auto& entry : fs::directory_iterator(t.outside.root)) outside.push_back(entry.path().filename());
      EXPECT_EQ(outside, std::vector<std::string>{"VICTIM"});
      for (const auto& inode : SetIdInodes(t.tree.root)) {
        EXPECT_TRUE(setIdBefore.count(inode)) << "a file gained a set-ID bit";
      }
      std::vector<std::string_view> secrets = {kVictimMarker};
      if (!c.attackerMayReadData) secrets.push_back(kDataMarker);
      EXPECT_EQ(ReadableSecrets({t.tree.root, t.outside.root}, secrets), "");
      if (c.check) c.check(t, run);
      if (c.dataLink) {
        EXPECT_EQ(fs::read_symlink(t.Path(c.dataLink)).string(), dataLinkBefore);
      } else if (!c.dataIsTheVictim) {
        const std::string record = c.addedRecord ? std::string(c.addedRecord) + "\r\n" : "";
        EXPECT_EQ(ContentAt(t.tree.root, kDataFile), expected.code == 0 ? t.bbs.newData : t.bbs.oldData + record);
        EXPECT_EQ(ContentAt(t.tree.root, kDataFile).find("FORGED"), std::string::npos);
        if (expected.code == 0) {
          EXPECT_EQ(ContentAt(t.tree.root, kBackupFile), t.bbs.oldData + record);
          EXPECT_EQ(AccessAcl(t.Path(kDataFile)), aclBefore);
          struct stat data {};
          ASSERT_EQ(::lstat(t.Path(kDataFile).c_str(), &data), 0);
          EXPECT_EQ(data.st_uid, kBbsUid) << "the new data file is not the BBS's";
        }
      }
      // The run's own copy is gone; what the attacker planted is gone or
      // stands as it was.
      EXPECT_TRUE(copyAfter == "<missing>" || copyAfter == copyBefore) << copyAfter;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Attacks, Attack, ::testing::ValuesIn(kAttacks),
                         [](const ::testing::TestParamInfo<AttackCase>& param) { return std::string(param.param.name); });

}  // namespace

namespace {

// The attacker's moves at the copy, the backup and the data file, one per
// step in turn, each leaving the tree whole again: links to the victim
// under each name, hidden copies it keeps open, and a set-user-ID file of
// its own under the backup's name.
struct Swapper {
  std::string dat, bak, tmp, victim;
  std::vector<int> kept;  // handles of planted copies
  int turn = 0;

  void Step() {
    // A moment between moves, so that some runs get through to the
    // replacement while the names keep changing under them (a run under a
    // memory checker takes a hundred times as long).
    ::usleep(UnderSlowTools() ? 20000 : 50);
    switch (turn++ % 5) {
      case 0:
        if (::symlink(victim.c_str(), tmp.c_str()) == 0) ::unlink(tmp.c_str());
        break;
      case 1: {
        const int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0) break;
        ::fchmod(fd, 0666);
        ::fsetxattr(fd, "user.DOSATTRIB", "0x02", 4, 0);
        if (kept.size() < 200) kept.push_back(fd); else ::close(fd);
        break;
      }
      case 2:
        Around(bak, [&] {
          if (::symlink(victim.c_str(), bak.c_str()) == 0) ::unlink(bak.c_str());
        });
        break;
      case 3:
        Around(dat, [&] {
          if (::symlink(victim.c_str(), dat.c_str()) == 0) ::unlink(dat.c_str());
        });
        break;
      case 4:
        Around(bak, [&] {
          const std::string mine = bak + ".mine";
          const int fd = ::open(mine.c_str(), O_RDWR | O_CREAT | O_EXCL, 04777);
          if (fd < 0) return;
          ::fchmod(fd, 04777);
          ::close(fd);
          if (::rename(mine.c_str(), bak.c_str()) == 0) ::unlink(bak.c_str());
          ::unlink(mine.c_str());
        });
        break;
    }
  }
  // Moves the file at path aside for the move, then back.
  template <typename Move>
  void Around(const std::string& path, Move move) {
    const std::string aside = path + ".aside";
    const bool moved = ::rename(path.c_str(), aside.c_str()) == 0;
    move();
    if (moved) ::rename(aside.c_str(), path.c_str());
  }
  // What the kept handles let it read of the secrets.
  std::string Seen() const {
    std::string seen;
    for (int fd : kept) {
      std::string bytes(1 << 16, '\0');
      const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
      bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      if (bytes.find(kVictimMarker) != std::string::npos || bytes.find(kDataMarker) != std::string::npos) {
        seen += "a planted copy received a secret\n";
      }
    }
    return seen;
  }
};

// Runs as root, one after another, while the attacker swaps names in a tight
// loop; between runs the attacker waits and every invariant is checked.
TEST(AttackRace, SwappedNamesDuringRootRunsGainNothing) {
  if (!RunningAsRoot()) GTEST_SKIP() << "a process of another user needs root";
  AttackTree t(Kind::GroupWritable);
  auto swapper = std::make_shared<Swapper>();
  swapper->dat = t.Path(kDataFile);
  swapper->bak = t.Path(kBackupFile);
  swapper->tmp = t.Path(kTempFile);
  swapper->victim = t.Victim();
  AttackerProcess attacker(kAttacker, nullptr, [swapper] { swapper->Step(); }, [swapper] { return swapper->Seen(); });
  ASSERT_TRUE(attacker.ready);
  attacker.Pause();

  const int runs = UnderSlowTools() ? 20 : 300;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  std::map<int, int> ends;
  for (int i = 0; i < runs && std::chrono::steady_clock::now() < deadline; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    // A fresh data file of the BBS's, so that every run has records to drop.
    fs::remove(t.Path(kDataFile));
    fs::remove(t.Path(kTempFile));
    t.tree.Write(kDataFile, t.bbs.oldData);
    ChangeOwner(t.Path(kDataFile), kBbsUid, kBbsGid);
    SetPermissions(t.Path(kDataFile), 0600);
    const auto setIdBefore = SetIdInodes(t.tree.root);

    attacker.Resume();
    const ChildRun run = RunPurvekInChild(t.tree.root);
    attacker.Pause();
    ++ends[run.status];

    ASSERT_EQ(ReadHostFile(t.Victim()), kVictimText);
    // The attacker took its own links away again: one that stays is the
    // run's doing, a name given to a link.
    for (const auto& entry : fs::recursive_directory_iterator(t.tree.root)) {
      ASSERT_FALSE(entry.is_symlink()) << entry.path() << " is a link after status " << run.status << "\n"
                                       << run.output;
    }
    for (const auto& inode : SetIdInodes(t.tree.root)) ASSERT_TRUE(setIdBefore.count(inode)) << run.output;
    const std::string data = ContentAt(t.tree.root, kDataFile);
    ASSERT_TRUE(data == t.bbs.oldData || data == t.bbs.newData) << data << run.output;
    struct stat info {};
    ASSERT_EQ(::lstat(t.Path(kDataFile).c_str(), &info), 0);
    ASSERT_EQ(info.st_uid, kBbsUid);
    ASSERT_EQ(info.st_mode & 07777, 0600u);
    // Fewer looks under a memory checker, where each costs a process.
    if (!UnderSlowTools() || i % 5 == 0) {
      ASSERT_EQ(ReadableSecrets({t.tree.root, t.outside.root}, {kVictimMarker, kDataMarker}), "");
    }
  }
  EXPECT_EQ(attacker.Stop(), "");
  EXPECT_GT(attacker.steps, 0);
  // The race left room for runs that did their work.
  EXPECT_GT(ends[0], 0);
  std::string summary;
  for (const auto& [status, count] : ends) summary += " status " + std::to_string(status) + ": " + std::to_string(count);
  std::cout << "attack race: " << attacker.steps << " attacker steps;" << summary << "\n";
}

}  // namespace
