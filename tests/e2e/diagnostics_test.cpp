// The one line on standard error that every end other than a normal one
// writes, and the normal end's one warning: what happened, the DOS path, the
// host path and the host's own reason, as a sysop reads them in the mail
// from cron.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/child_run.h"
#include "support/file_faults.h"
#include "support/replaced.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// One row of the table: a change to the sample tree, and the exact exit status and standard error
// a run must then give. The last two fields have defaults, so most rows leave them out.
struct DiagnosticCase {
  const char* name;
  // Changes the sample tree; what it gives (a lock) lives until the run ends.
  std::function<std::shared_ptr<void>(const TempTree&)> change;
  // Where the expected text holds a Program Error, the status is the first two digits of its code:
  // 5900:1004 ends in 59, 0500:1001 in 5.
  int status;
  // The whole of standard error; "<root>" stands for the tree's host path.
  std::string errors;
  // With no argument the run looks for QUINDARA.CFG in its working directory, which the test sets
  // to the tree's QDR.
  std::vector<std::string> arguments = {};
  // The tree's path is known only once the test has made it, so a placeholder stands here too;
  // several entries are separated by ";".
  std::string drives = "C=<root>";  // PURVEK_DRIVES
};

// GoogleTest finds this function by its parameter type and shows the case's name in messages
// instead of the raw bytes of the struct.
void PrintTo(const DiagnosticCase& c, std::ostream* os) { *os << c.name; }

// A program that holds a write lease on a file: every other opening of it
// waits (one that does not wait fails with EAGAIN) until it lets go.
struct LeaseHolder {
  // Forks a child that takes the lease and returns once the child has said whether it got it.
  // Failure is not thrown: the caller must look at holding.
  explicit LeaseHolder(const std::string& path) {
    // ready carries one byte from the child, the outcome; wait carries none, and closing its write
    // end is what tells the child to go.
    int ready[2], wait[2];
    // Leaving here keeps pid and release at -1, so the destructor has nothing to close or wait
    // for.
    if (::pipe(ready) != 0 || ::pipe(wait) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(wait[1]);
      ::signal(SIGIO, SIG_IGN);
      // The kernel sends SIGIO to a lease's holder when somebody else opens the file, and its
      // default action would end the child and drop the lease; hence the signal is ignored before
      // the lease is taken.
      const int fd = ::open(path.c_str(), O_RDWR);
      // The kernel grants a write lease only while nobody else has the file open. The descriptor
      // stays open on purpose, since closing it would give the lease back.
      char ok = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 1 : 0;
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      char byte;
      // Blocks until the parent closes its end, when read returns 0; only an interrupting signal
      // repeats it. The child has closed its own copy of the write end above, without which the
      // end of file would never come.
      while (::read(wait[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(wait[0]);
    release = wait[1];
    char ok = 0;
    // Waits for the child's attempt, so that no run starts before the lease stands. If the child
    // dies without a word, read returns 0 and holding stays false; that needs the parent's copy of
    // ready's write end closed first.
    holding = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
  }
  // The order matters: the child ends only when the pipe is closed, so waiting for it first would
  // hang.
  ~LeaseHolder() {
    if (release >= 0) ::close(release);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
  // A copy would close the same descriptor and wait for the same child a second time.
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;
  // The child's process number, which the expected message of the lease case must name.
  pid_t pid = -1;
  int release = -1;
  bool holding = false;
};

// Gives back an empty pointer so that a row can return the call itself: nothing has to be held
// during the run. Removing a file that is not there is no error.
std::shared_ptr<void> Remove(const TempTree& tree, const char* relative) {
  fs::remove(tree.Path(relative));
  return nullptr;
}

// Each row starts from a fresh sample tree. "<holder>" may stand only in a row that returns a
// LockHolder and "<lease holder>" only in one that returns a LeaseHolder, because the test casts
// the held object by that text. Names must still differ once blanks and signs have become "_".
std::vector<DiagnosticCase> Cases() {
  return {
      {"no configuration file", [](const TempTree& t) { return Remove(t, "QDR/QUINDARA.CFG"); }, 1,
       "purvek: configuration file C:\\QDR\\QUINDARA.CFG (<root>/QDR/QUINDARA.CFG) not found\n"},
      {"no user file", [](const TempTree& t) { return Remove(t, "BBS/USER.BBS"); }, 1,
       "purvek: user file C:\\BBS\\USER.BBS (<root>/BBS/USER.BBS) not found\n"},
      {"no data file", [](const TempTree& t) { return Remove(t, "QDR/QUINDARA.DAT"); }, 1,
       "purvek: data file C:\\QDR\\QUINDARA.DAT (<root>/QDR/QUINDARA.DAT) not found\n"},
      {"no user file named",
       [](const TempTree& t) {
         t.Write("QDR/QUINDARA.CFG", "BBSLOGFILE C:\\BBS.LOG\r\nQDRLOG C:\\QDR\r\n");
         return nullptr;
       },
       1, "purvek: user file not found: the configuration file has no LASTUSER line\n"},
      {"an empty user file",
       [](const TempTree& t) {
         t.Write("BBS/USER.BBS", "");
         return nullptr;
       },
       59,
       "purvek: Program Error 5900:1004: the user file C:\\BBS\\USER.BBS (<root>/BBS/USER.BBS) names no one: "
       "its record length is 0 (a record-size byte of 0, or fewer than 162 bytes)\n"},
      {"a user file of records without names",
       [](const TempTree& t) {
         // Two nameless records give the file a usable record length, so the run passes the check
         // of the row above and stops at the next: 1005 instead of 1004.
         t.Write("BBS/USER.BBS", UserRecord("") + UserRecord(""));
         return nullptr;
       },
       59,
       "purvek: Program Error 5900:1005: the user file C:\\BBS\\USER.BBS (<root>/BBS/USER.BBS) names no one: "
       "none of its records holds a name\n"},
      {"a read-only old backup",
       [](const TempTree& t) {
         t.Write("QDR/QUINDARA.BAK", "older backup\r\n");
         // On the host, deleting a file depends on its directory's permissions, not on its own
         // mode, so 0444 alone would not prevent it: the refusal expected here is the program's
         // own.
         SetPermissions(t.Path("QDR/QUINDARA.BAK"), 0444);
         return nullptr;
       },
       75,
       "purvek: Program Error 7500:1008: cannot delete the old backup C:\\QDR\\QUINDARA.BAK "
       "(<root>/QDR/QUINDARA.BAK): it is read-only\n"},
      {"a directory in the backup's place",
       [](const TempTree& t) {
         // The backup is made as a hard link, and a link never replaces an existing name, whatever
         // stands there.
         t.MakeDirectory("QDR/QUINDARA.BAK");
         return nullptr;
       },
       58,
       "purvek: Program Error 5800:1008: cannot link the data file C:\\QDR\\QUINDARA.DAT "
       "(<root>/QDR/QUINDARA.DAT) to C:\\QDR\\QUINDARA.BAK (<root>/QDR/QUINDARA.BAK): the new name is taken\n"},
      {"the verifier holds a lock on the data file",
       [](const TempTree& t) -> std::shared_ptr<void> {
         auto lock = std::make_shared<LockHolder>(t.Path("QDR/QUINDARA.DAT"), LockKind::FlockExclusive);
         // Without the lock the run would simply succeed and the comparison would mislead; the
         // exception fails the case with the real reason.
         if (!lock->holding) throw std::runtime_error("could not take the lock");
         return lock;
       },
       70,
       "purvek: Program Error 7000:1006: cannot open the data file C:\\QDR\\QUINDARA.DAT "
       "(<root>/QDR/QUINDARA.DAT): <holder> holds a lock on it\n"},
      {"another program holds the lock of the data file's directory",
       [](const TempTree& t) -> std::shared_ptr<void> {
         // This is the lock that runs hold against each other, but the holder is the test process,
         // so the message must say that it is no run instead of "another run is working on the
         // directory".
         auto lock = std::make_shared<LockHolder>(t.Path("QDR"), LockKind::FlockExclusive);
         if (!lock->holding) throw std::runtime_error("could not take the lock");
         return lock;
       },
       70,
       "purvek: Program Error 7000:1006: the directory of the data file C:\\QDR\\QUINDARA.DAT "
       "(<root>/QDR/QUINDARA.DAT) is locked by <holder>, which is not a run of Purvek/2; this run changed nothing\n"},
      {"a failure names itself, not the lost log lines",
       [](const TempTree& t) {
         // Two faults at once: the backup stops the run and the log loses its lines. Only the
         // first may appear on standard error.
         t.Write("QDR/QUINDARA.BAK", "older backup\r\n");
         SetPermissions(t.Path("QDR/QUINDARA.BAK"), 0444);
         t.Write("BBS.LOG", "");
         SetPermissions(t.Path("BBS.LOG"), 0444);
         return nullptr;
       },
       75,
       "purvek: Program Error 7500:1008: cannot delete the old backup C:\\QDR\\QUINDARA.BAK "
       "(<root>/QDR/QUINDARA.BAK): it is read-only\n"},
      {"a log that cannot be written",
       [](const TempTree& t) {
         // The log has to exist before it can be made read-only. Losing log lines does not fail
         // the run, so the status stays 0.
         t.Write("BBS.LOG", "");
         SetPermissions(t.Path("BBS.LOG"), 0444);
         return nullptr;
       },
       0,
       // The start, two purges and the backup.
       "purvek: warning: 4 lines could not be written to the BBS log C:\\BBS.LOG (<root>/BBS.LOG): "
       "it is read-only\n"},
      {"a log with a second name",
       [](const TempTree& t) {
         t.Write("BBS.LOG", "");
         if (::link(t.Path("BBS.LOG").c_str(), t.Path("OTHER.LOG").c_str()) != 0) throw std::runtime_error("link");
         return nullptr;
       },
       0,
       "purvek: warning: 4 lines could not be written to the BBS log C:\\BBS.LOG (<root>/BBS.LOG): "
       "it has 2 names (hard links), and a file with other names is never written\n"},
      {"a log that is a view of the kernel",
       [](const TempTree& t) {
         // The sample's configuration already names C:\BBS.LOG, so the case also shows that the
         // later BBSLOGFILE line counts. The leading line end keeps the new line apart from
         // whatever ends the file. Writing to /proc/self/comm would rename the process.
         t.Write("QDR/QUINDARA.CFG", ReadHostFile(t.Path("QDR/QUINDARA.CFG")) + "\r\nBBSLOGFILE P:\\SELF\\COMM\r\n");
         return nullptr;
       },
       0,
       "purvek: warning: 4 lines could not be written to the BBS log P:\\SELF\\COMM (/proc/self/comm): "
       "it is not a plain file but a view of the kernel (proc)\n",
       {},
       "C=<root>;P=/proc"},
      {"a data file with a second name",
       [](const TempTree& t) {
         // Replacing a file under one name leaves its other names on the old contents, so the run
         // has to refuse before it copies anything.
         if (::link(t.Path("QDR/QUINDARA.DAT").c_str(), t.Path("QDR/OTHER.DAT").c_str()) != 0) {
           throw std::runtime_error("link");
         }
         return nullptr;
       },
       75,
       "purvek: Program Error 7500:1006: cannot open the data file C:\\QDR\\QUINDARA.DAT "
       "(<root>/QDR/QUINDARA.DAT): it has 2 names (hard links), and a file with other names is never copied or "
       "replaced\n"},
      {"another program holds a lease on the data file",
       [](const TempTree& t) -> std::shared_ptr<void> {
         auto lease = std::make_shared<LeaseHolder>(t.Path("QDR/QUINDARA.DAT"));
         if (!lease->holding) throw std::runtime_error("could not take the lease");
         return lease;
       },
       70,
       "purvek: Program Error 7000:1006: cannot open the data file C:\\QDR\\QUINDARA.DAT "
       "(<root>/QDR/QUINDARA.DAT): another program holds a lease on it (<lease holder>)\n"},
      {"a log in a directory that does not exist",
       [](const TempTree& t) {
         t.Write("QDR/QUINDARA.CFG",
                 "BBSLOGFILE C:\\GONE\\BBS.LOG\r\nQDRLOG C:\\QDR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n");
         return nullptr;
       },
       0,
       "purvek: warning: 4 lines could not be written to the BBS log C:\\GONE\\BBS.LOG (<root>/GONE/BBS.LOG): "
       "no directory <root>/GONE\n"},
      {"a user file in a directory that does not exist",
       [](const TempTree& t) {
         // The user file is USER.BBS in the directory of the LASTUSER path:
         // C:\NOUSERS\LASTUSER.BBS gives C:\NOUSERS\USER.BBS. No log is named, so no warning joins
         // the expected line.
         t.Write("QDR/QUINDARA.CFG", "QDRLOG C:\\QDR\r\nLASTUSER C:\\NOUSERS\\LASTUSER.BBS\r\n");
         return nullptr;
       },
       1, "purvek: user file C:\\NOUSERS\\USER.BBS (<root>/NOUSERS/USER.BBS) not found: no directory <root>/NOUSERS\n"},
      {"a data file two directories below one that does not exist",
       [](const TempTree& t) {
         // BBS exists and GONE does not, so the message must name <root>/BBS/GONE, the first
         // missing directory on the way down, not the QDR below it.
         t.Write("QDR/QUINDARA.CFG", "QDRLOG C:\\BBS\\GONE\\QDR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n");
         return nullptr;
       },
       1,
       "purvek: data file C:\\BBS\\GONE\\QDR\\QUINDARA.DAT (<root>/BBS/GONE/QDR/QUINDARA.DAT) not found: "
       "no directory <root>/BBS/GONE\n"},
      {"a tab after the LASTUSER key",
       [](const TempTree& t) {
         // The tab makes the line count as no LASTUSER line at all; the message quotes it with the
         // tab written as \t so that a reader can see it.
         t.Write("QDR/QUINDARA.CFG", "QDRLOG C:\\QDR\r\nLASTUSER\tC:\\BBS\\LASTUSER.BBS\r\n");
         return nullptr;
       },
       1,
       "purvek: user file not found: the configuration file has no LASTUSER line; the line "
       "\"LASTUSER\\tC:\\BBS\\LASTUSER.BBS\" does not count: a key and its value are separated by blanks\n"},
      {"an equals sign after the QDRLOG key",
       [](const TempTree& t) {
         // The near miss is recognised in lower case too. The escape byte is shown as "?", so the
         // quoted line cannot clear the screen of the one who reads it.
         t.Write("QDR/QUINDARA.CFG", "qdrlog=C:\\QDR\x1b[2J\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n");
         return nullptr;
       },
       1,
       "purvek: data file not found: the configuration file has no QDRLOG line; the line "
       "\"qdrlog=C:\\QDR?[2J\" does not count: a key and its value are separated by blanks\n"},
      {"an escape sequence in QDRLOG",
       [](const TempTree& t) {
         // Both control bytes, ESC and BEL, come out as "?". BEL is written \a because \x07 before
         // the D would be read as a longer hex number.
         t.Write("QDR/QUINDARA.CFG", "QDRLOG C:\\Q\x1b]0;PWN\aDR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n");
         return nullptr;
       },
       64,
       "purvek: Program Error 6400:1006: cannot look for the data file C:\\Q?]0;PWN?DR\\QUINDARA.DAT: "
       "the path holds a byte no DOS name may hold\n"},
      {"an escape sequence in an argument", [](const TempTree&) { return nullptr; }, 64,
       "purvek: Program Error 6400:1002: cannot look for the configuration file C:\\Q?]0;PWN?DR\\QUINDARA.CFG: "
       "the path holds a byte no DOS name may hold\n",
       {"C:\\Q\x1b]0;PWN\aDR"}},
      {"an escape sequence in an unknown option", [](const TempTree&) { return nullptr; }, 2,
       "purvek: unknown option \"--?]0;PWN?\"; usage: purvek [OPTION]... [--] [DIRECTORY | CONFIG-FILE], or "
       "purvek --help\n",
       {"--\x1b]0;PWN\a"}},
      {"an escape sequence in an unknown letter", [](const TempTree&) { return nullptr; }, 2,
       "purvek: unknown option \"-?\" in \"-n?\"; usage: purvek [OPTION]... [--] [DIRECTORY | "
       "CONFIG-FILE], or purvek --help\n",
       {"-n\x1b"}},
      {"a command tail longer than any text", [](const TempTree&) { return nullptr; }, 5,
       "purvek: Program Error 0500:1001: the command tail is longer than 32,767 bytes\n",
       {std::string(20000, 'A'), std::string(20000, 'B')}},
      {"a drive whose host directory does not exist", [](const TempTree&) { return nullptr; }, 68,
       "purvek: Program Error 6800:1002: cannot look for the configuration file QUINDARA.CFG: its drive's host "
       "directory <root>/NOWHERE does not exist\n",
       {}, "C=<root>/NOWHERE"},
      {"a drive whose host directory is a file", [](const TempTree&) { return nullptr; }, 68,
       "purvek: Program Error 6800:1002: cannot look for the configuration file QUINDARA.CFG: its drive's host "
       "directory <root>/BBS/USER.BBS is not a directory\n",
       {}, "C=<root>/BBS/USER.BBS"},
      {"two drives with a blank between them", [](const TempTree&) { return nullptr; }, 68,
       "purvek: Program Error 6800:1002: cannot look for the configuration file QUINDARA.CFG: its drive's host "
       "directory <root> D=/tmp does not exist; PURVEK_DRIVES separates its entries with \";\" "
       "(C=/srv/bbs;D=/mnt/files), not with blanks\n",
       {}, "C=<root> D=/tmp"},
      // The host path of the BBS given where a DOS path belongs.
      {"a host path as the argument", [](const TempTree&) { return nullptr; }, 1,
       "purvek: configuration file C:/SRV/BBS/QDR\\QUINDARA.CFG (<root>/SRV/BBS/QDR/QUINDARA.CFG) not found: "
       "no directory <root>/SRV; the argument is a DOS path such as C:\\QDR, and PURVEK_DRIVES maps drives onto "
       "host directories\n",
       {"/srv/bbs/QDR"}},
      {"a host path with a name no DOS path may hold", [](const TempTree&) { return nullptr; }, 64,
       "purvek: Program Error 6400:1002: cannot look for the configuration file /HOME/SYSOP/BBS.FILES.CFG: "
       "a name of the path holds two dots; the argument is a DOS path such as C:\\QDR, and PURVEK_DRIVES maps "
       "drives onto host directories\n",
       {"/home/sysop/bbs.files.cfg"}},
      {"a directory in the data file's place",
       [](const TempTree& t) {
         // The file must go first, as a directory cannot be made under a name that is taken.
         Remove(t, "QDR/QUINDARA.DAT");
         t.MakeDirectory("QDR/QUINDARA.DAT");
         return nullptr;
       },
       1, "purvek: data file C:\\QDR\\QUINDARA.DAT (<root>/QDR/QUINDARA.DAT) is a directory, not a file\n"},
      {"a FIFO in the data file's place",
       [](const TempTree& t) {
         Remove(t, "QDR/QUINDARA.DAT");
         // The lower-case host name must still be found for the DOS name, and the message must
         // show it as it stands on the host. Opening a FIFO to read could block until a writer
         // comes, so the run has to tell its kind first.
         if (mkfifo(t.Path("QDR/quindara.dat").c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
         return nullptr;
       },
       1, "purvek: data file C:\\QDR\\QUINDARA.DAT (<root>/QDR/quindara.dat) is a FIFO, not a file\n"},
      {"a link to a device in the user file's place",
       [](const TempTree& t) {
         Remove(t, "BBS/USER.BBS");
         // The link is followed: the message speaks of the device behind it, not of a link.
         fs::create_symlink("/dev/null", t.Path("BBS/USER.BBS"));
         return nullptr;
       },
       1, "purvek: user file C:\\BBS\\USER.BBS (<root>/BBS/USER.BBS) is a device, not a file\n"},
      {"a run without a log loses no line",
       [](const TempTree& t) {
         // Without a BBSLOGFILE line there is no log to fail, so standard error must be empty,
         // unlike the cases where a named log cannot be written.
         t.Write("QDR/QUINDARA.CFG", "QDRLOG C:\\QDR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n");
         return nullptr;
       },
       0, ""},
      {"a normal run says nothing", [](const TempTree&) { return nullptr; }, 0, ""},
  };
}

// Two of the four records belong to no user, so an undisturbed run purges two and replaces the
// data file. The log cases count on this: the start, 2 purges and the backup make their 4 lines,
// so another purged record here changes their texts.
void WriteSample(const TempTree& tree) {
  BbsFixture fixture;
  fixture.users = {"SYSOP", "ANNA"};
  fixture.dataLines = DataRecords({"SYSOP", "GONE ONE", "ANNA", "GONE TWO"});
  WriteBbsTree(tree, fixture);
}

class DiagnosticTest : public ::testing::TestWithParam<DiagnosticCase> {};

// Changes a fresh tree, runs the program, then fills the placeholders in the expected text and
// compares the whole of standard error, so that one line too many fails as well.
TEST_P(DiagnosticTest, OneLineNamingWhatAndWhere) {
  const DiagnosticCase& c = GetParam();
  TempTree tree;
  WriteSample(tree);
  // Must stay in a variable: dropping the result would release the lock before the run starts.
  // Declared after the tree, it is also let go before the tree is removed.
  std::shared_ptr<void> held = c.change(tree);
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.environment = TestEnvironment({"PURVEK_DRIVES=" + Replaced(c.drives, "<root>", tree.root)});
  options.arguments = c.arguments;
  options.workingDirectory = tree.Path("QDR");
  ProgramResult run = RunRedirected(options);
  EXPECT_EQ(run.status, c.status) << run.output;
  std::string errors = Replaced(c.errors, "<root>", tree.root);
  // A lock's holder is named by its process and user.
  const passwd* user = ::getpwuid(::geteuid());
  // A user without an entry in the password database is expected by number instead.
  const std::string userName = user ? user->pw_name : std::to_string(::geteuid());
  // The text is checked before the cast because held is empty in most rows, and a void pointer no
  // longer knows what it points to.
  if (errors.find("<holder>") != std::string::npos) {
    errors = Replaced(errors, "<holder>",
                      "process " + std::to_string(static_cast<LockHolder*>(held.get())->Pid()) + " of user " + userName);
  }
  // Here the process is the forked child that owns the lease, not the test itself.
  if (errors.find("<lease holder>") != std::string::npos) {
    errors = Replaced(errors, "<lease holder>",
                      "process " + std::to_string(static_cast<LeaseHolder*>(held.get())->pid) + " of user " + userName);
  }
  EXPECT_EQ(run.errors, errors);
}

INSTANTIATE_TEST_SUITE_P(Diagnostics, DiagnosticTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DiagnosticCase>& param) {
                           std::string name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and refuses duplicates: "no data file" becomes "no_data_file".
                           for (const char* p = param.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
                           return name;
                         });

// Needs no tree: the mapping is refused before any file is looked for, with the status of a usage
// error and nothing on standard output. The message must quote the second entry alone, not the
// whole variable.
TEST(Diagnostics, MalformedDriveMappingNamesTheEntry) {
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=/srv;c=/tmp"});
  ProgramResult run = RunRedirected(options);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "purvek: PURVEK_DRIVES: malformed entry \"c=/tmp\" (expected a letter, \"=\" and an absolute host "
            "directory, such as C=/srv/bbs)\n");
}

// A disk that fills while the copy is written: the host's own words.
// The copy goes out in blocks of 64 KiB: a larger one meets the full disk
// while it is written, a smaller one when it is closed with the data file
// (whose closing must not take the note).
TEST(Diagnostics, AFullDiskNamesTheCopyAndTheHostsReason) {
  const struct {
    // How many records stay, and so how large the copy gets.
    std::size_t records;
    // The codes tell the step apart: 1007 for the writing, 1008 for the flush at the end. Both end
    // in status 61.
    const char* failure;
  } cases[] = {
      {2000, "6100:1007: cannot write the temporary copy"},
      {200, "6100:1008: cannot flush the temporary copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    TempTree tree;
    BbsFixture fixture;
    fixture.users = {"SYSOP"};
    std::vector<std::string> names(c.records, "SYSOP");
    // One record of an unknown user gives the run something to purge, and with it a reason to
    // write the copy.
    names.push_back("GONE");
    fixture.dataLines = DataRecords(names);
    WriteBbsTree(tree, fixture);
    ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, [] { FailWritesAfter(0, ENOSPC); });
    EXPECT_EQ(run.status, 61);
    // Standard output and error share the child's pipe: the screen's lines end
    // in CR LF, the one line on standard error in LF alone.
    const std::string line = std::string("purvek: Program Error ") + c.failure + " C:\\QDR\\QUINDARA.TMP (" +
                             tree.root + "/QDR/QUINDARA.TMP): No space left on device\n";
    // Guards the subtraction below: with an output shorter than the line, the unsigned difference
    // would wrap round to a huge position.
    ASSERT_GE(run.output.size(), line.size());
    EXPECT_EQ(run.output.substr(run.output.size() - line.size()), line) << run.output;
    // The first "purvek: " in the output must be the start of that last line, so no warning or
    // second error came before it. With 500 bytes of output and a line of 120, it has to be found
    // at 380.
    EXPECT_EQ(run.output.find("purvek: "), run.output.size() - line.size());
  }
}

}  // namespace
