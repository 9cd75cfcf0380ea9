// Whole runs over the trees that would cost a sysop records overnight: a
// user file that names nobody, a data file marked read-only, a copy that a
// failure leaves half written. No such run drops a record, and none leaves
// a file behind that stops the next run.
#include <errno.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "host/host.h"
#include "support/child_run.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"
#include "support/replacing_tree.h"

namespace fs = std::filesystem;

namespace {

constexpr char kEarlierLog[] = "an earlier line\r\n";

// In the child: every open of a host path ending in `name` ends the process
// with 97, so that a run that opens it cannot pass.
void ForbidOpening(const std::string& name) {
  auto open = Host().open;
  Host().open = [open, name](const char* path, int flags, mode_t mode) {
    const std::string p = path;
    if (p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0) ::_exit(97);
    return open(path, flags, mode);
  };
}

struct NobodyCase {
  const char* name;
  std::string userFile;
  int section;
};
void PrintTo(const NobodyCase& c, std::ostream* os) { *os << c.name; }

std::string ForeignRecords() {
  // 400-byte records of another program: the byte at 161 says 400 bytes,
  // and each record begins with a zero byte.
  std::string file(1200, 'F');
  for (std::size_t at = 0; at < file.size(); at += 400) file[at] = '\0';
  file[161] = 400 / 20;
  return file;
}

std::string RecordsWithoutNul() {
  // Three 240-byte records of letters and no zero byte: each entry is empty,
  // and the read past the last whole record gives a lone NUL.
  std::string file(720, 'Q');
  file[161] = 240 / 20;
  return file;
}

class NamesNobody : public ::testing::TestWithParam<NobodyCase> {};

// An empty roster would drop every record: the run ends with 59 instead,
// before the data file is opened, and the data file, the backup and the
// log's earlier lines stay as they were.
TEST_P(NamesNobody, EndsWith59AndTouchesNoData) {
  const NobodyCase& c = GetParam();
  const ReplacingTree bbs;
  TempTree tree;
  bbs.Build(tree);
  tree.Write("BBS/USER.BBS", c.userFile);
  const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, [] { ForbidOpening("/QUINDARA.DAT"); });
  EXPECT_EQ(run.status, 59) << run.output;
  EXPECT_NE(run.output.find(ProgramErrorLine(59, c.section)), std::string::npos) << run.output;
  EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.oldData);
  EXPECT_EQ(ContentAt(tree.root, kBackupFile), kOlderBackup);
  EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
  const std::string log = ContentAt(tree.root, kLogFile);
  EXPECT_EQ(log.substr(0, sizeof kEarlierLog - 1), kEarlierLog);
  EXPECT_EQ(log.find("(Purged)"), std::string::npos) << log;
  EXPECT_EQ(FilesOutsideTheDataDirectory(tree.root), [&] {
    auto outside = bbs.outside;
    outside["BBS/USER.BBS"] = c.userFile;
    return outside;
  }());
}

INSTANTIATE_TEST_SUITE_P(
    UserFiles, NamesNobody,
    ::testing::Values(NobodyCase{"Empty", "", 1004}, NobodyCase{"HundredBytes", std::string(100, 'J'), 1004},
                      NobodyCase{"ForeignRecordsBeginningWithZero", ForeignRecords(), 1005},
                      NobodyCase{"RecordsWithoutAnyNul", RecordsWithoutNul(), 1005}),
    [](const ::testing::TestParamInfo<NobodyCase>& param) { return std::string(param.param.name); });

// ---- A failed copy -------------------------------------------------------

// Also an internal failure (here memory running out in the middle of the
// copy) ends the run without leaving the copy.
TEST(FailedCopy, AnInternalFailureDeletesItToo) {
  const ReplacingTree bbs;
  TempTree tree;
  bbs.Build(tree);
  const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, [] {
    auto write = Host().write;
    Host().write = [write](int fd, const void* buffer, size_t count) -> ssize_t {
      const std::string path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
      if (path.size() > 13 && path.compare(path.size() - 13, 13, "/QUINDARA.TMP") == 0) throw std::bad_alloc();
      return write(fd, buffer, count);
    };
  });
  EXPECT_EQ(run.status, 255) << run.output;
  EXPECT_NE(run.output.find("Internal error"), std::string::npos) << run.output;
  EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.oldData);
  EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
  // The purge lines in the log are followed by the line that takes them back.
  const std::string log = ContentAt(tree.root, kLogFile);
  const std::string last = "Purge abandoned: Internal error in section 1008; QUINDARA.DAT left as it was\r\n";
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
}

// A hidden left-over copy is not seen, so not deleted first: the run reuses
// it, and it must not hand its mark on to the data file it becomes, nor stay
// where nothing can delete it.
TEST(FailedCopy, AHiddenLeftOverNeitherHidesTheDataFileNorStays) {
  for (bool dropsNothing : {true, false}) {
    SCOPED_TRACE(dropsNothing ? "nothing to purge" : "a purge");
    const ReplacingTree bbs(dropsNothing);
    TempTree tree;
    bbs.Build(tree);
    tree.Write(kTempFile, "half a copy\r\n");
    SetDosAttrib(tree.Path(kTempFile), "0x22");
    for (int run = 1; run <= 2; ++run) {
      const ChildRun result = RunPurvekInChild(tree.root);
      EXPECT_EQ(result.status, 0) << run << result.output;
      EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.newData) << run;
      EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing) << run;
      char value[16];
      EXPECT_LT(::getxattr(tree.Path(kDataFile).c_str(), "user.DOSATTRIB", value, sizeof value), 0) << run;
    }
  }
}

// ---- A data file marked read-only ----------------------------------------

enum class Mark { DosAttrib, Mode0444 };

void MarkReadOnly(const TempTree& tree, Mark mark) {
  if (mark == Mark::DosAttrib) SetDosAttrib(tree.Path(kDataFile), "0x01");
  else SetPermissions(tree.Path(kDataFile), 0444);
}

// The marks the data file carries: its permission bits and user.DOSATTRIB.
struct Marks {
  unsigned bits = 0;
  std::string dosAttrib;
  bool operator==(const Marks&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Marks& m) { return os << std::oct << m.bits << " " << m.dosAttrib; }

Marks MarksOf(const std::string& hostPath) {
  Marks marks;
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) == 0) marks.bits = info.st_mode & 07777;
  char value[64];
  const ssize_t length = ::getxattr(hostPath.c_str(), "user.DOSATTRIB", value, sizeof value);
  if (length > 0) marks.dosAttrib.assign(value, static_cast<std::size_t>(length));
  return marks;
}

struct MarkCase {
  const char* name;
  Mark mark;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyData : public ::testing::TestWithParam<MarkCase> {
 protected:
  // The tree with the data file marked; remembers the marks it carries.
  void Build(const TempTree& tree, bool dropsNothing = false) {
    bbs = std::make_unique<ReplacingTree>(dropsNothing);
    bbs->Build(tree);
    MarkReadOnly(tree, GetParam().mark);
    marks = MarksOf(tree.Path(kDataFile));
  }
  std::unique_ptr<ReplacingTree> bbs;
  Marks marks;
};

// Nothing to purge: the copy is deleted, the data file keeps its marks.
TEST_P(ReadOnlyData, NothingToPurgeEndsNormally) {
  TempTree tree;
  Build(tree, true);
  for (int run = 1; run <= 2; ++run) {
    const ChildRun result = RunPurvekInChild(tree.root);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("Program Error"), std::string::npos) << result.output;
    EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs->oldData);
    EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
    EXPECT_EQ(MarksOf(tree.Path(kDataFile)), marks);
  }
}

// A purge: the new data file carries the old one's marks, the backup holds
// the old data.
TEST_P(ReadOnlyData, APurgeHandsTheMarksOn) {
  TempTree tree;
  Build(tree);
  const ChildRun run = RunPurvekInChild(tree.root);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs->newData);
  EXPECT_EQ(ContentAt(tree.root, kBackupFile), bbs->oldData);
  EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
  EXPECT_EQ(MarksOf(tree.Path(kDataFile)), marks);
}

// A failure part-way (a full disk) and a refused first rename: the copy is
// gone, the data file is as it was, marks included, and the next run does
// the job.
TEST_P(ReadOnlyData, AFailedRunLeavesNothingThatStopsTheNext) {
  struct Fault {
    const char* what;
    void (*inject)();
    int code;
  };
  const Fault faults[] = {
      // The copy's one block is the run's first write (the log's lines are
      // held until the replacement).
      {"a full disk at the copy's close", [] { FailWritesAfter(0, ENOSPC); }, 61},
      {"a refused first rename", [] {
         RefuseLinks();
         RefuseRenames(EBUSY);
       }, 5},

  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    TempTree tree;
    Build(tree);
    const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, fault.inject);
    EXPECT_EQ(run.status, fault.code) << run.output;
    EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs->oldData);
    EXPECT_EQ(MarksOf(tree.Path(kDataFile)), marks);
    EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
    const ChildRun next = RunPurvekInChild(tree.root);
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs->newData);
    EXPECT_EQ(MarksOf(tree.Path(kDataFile)), marks);
  }
}

// Where the two renames stand in for the link, and the second one is
// refused, the copy that waits for the sysop does not carry the read-only
// mark: it can still be renamed or deleted. The new data file takes the mark
// once it holds the data file's name.
TEST_P(ReadOnlyData, TheCopyBetweenTheRenamesIsNeverReadOnly) {
  TempTree tree;
  Build(tree);
  const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, [] {
    RefuseLinks();
    RefuseSecondRename(EEXIST);
  });
  EXPECT_EQ(run.status, 58) << run.output;
  EXPECT_EQ(ContentAt(tree.root, kDataFile), kMissing);
  EXPECT_EQ(ContentAt(tree.root, kBackupFile), bbs->oldData);
  EXPECT_EQ(ContentAt(tree.root, kTempFile), bbs->newData);
  const Marks copy = MarksOf(tree.Path(kTempFile));
  EXPECT_NE(copy.bits & 0200, 0u);
  EXPECT_EQ(copy.dosAttrib, "");
}

INSTANTIATE_TEST_SUITE_P(Marks, ReadOnlyData,
                         ::testing::Values(MarkCase{"DosAttrib", Mark::DosAttrib}, MarkCase{"Mode0444", Mark::Mode0444}),
                         [](const ::testing::TestParamInfo<MarkCase>& param) { return std::string(param.param.name); });

}  // namespace
