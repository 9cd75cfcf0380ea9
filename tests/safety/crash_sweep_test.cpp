// A replacing run is killed right after each single file operation in turn,
// from the first opening to the last flush, once as a crashed process (what
// the kernel got stays) and once as a power cut (only what was flushed
// stays, in every order the name changes may have reached the disk). After
// each, no record the run would keep is lost, and the next run puts things
// right by itself, or, only between the two renames, stops with the data
// file notice while both generations wait complete in the backup and the
// temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/child_run.h"
#include "support/crash_host.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

constexpr char kData[] = "QDR/QUINDARA.DAT";
constexpr char kBackup[] = "QDR/QUINDARA.BAK";
constexpr char kTemp[] = "QDR/QUINDARA.TMP";
constexpr char kLog[] = "BBS.LOG";

struct SweepCase {
  const char* name;
  bool leftovers;  // an older backup, a temporary file of a failed run, a log
};
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class CrashSweep : public ::testing::TestWithParam<SweepCase> {
 protected:
  void SetUp() override {
    fixture.users = {"JOHN SMITH", "MARY JONES", "SYSOP"};
    fixture.dataLines = {DataRecord("V1001", "JOHN SMITH", "555-0101"), DataRecord("V1002", "GONE USER", "555-0102"),
                         ";V1003      OLD COMMENT", DataRecord("V1004", "MARY JONES", "555-0104"),
                         DataRecord("V1005", "LEFT LONG AGO", "555-0105")};
    TempTree probe;
    Build(probe);
    oldData = ReadHostFile(probe.Path(kData));
    newData = oldData;
    for (const std::string& dropped : {fixture.dataLines[1], fixture.dataLines[4]}) {
      newData.erase(newData.find(dropped + "\r\n"), dropped.size() + 2);
    }
    outside = FilesOutsideTheDataDirectory(probe.root);
  }

  void Build(const TempTree& tree) const {
    WriteBbsTree(tree, fixture);
    if (GetParam().leftovers) {
      tree.Write(kBackup, "older backup\r\n");
      tree.Write(kTemp, "half a copy\r\n");
      tree.Write(kLog, "an earlier line\r\n");
    }
  }

  // Every file but the three of the data directory and the log, with its
  // bytes: a run changes none of them and creates nothing beside them.
  static std::map<std::string, std::string> FilesOutsideTheDataDirectory(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string relative = fs::relative(entry.path(), root).string();
      if (relative == kData || relative == kBackup || relative == kTemp || relative == kLog) continue;
      files[relative] = entry.is_regular_file() ? ReadHostFile(entry.path().string()) : "<directory>";
    }
    return files;
  }

  static std::string Content(const std::string& root, const char* relative) {
    const std::string path = root + "/" + relative;
    return HostFileExists(path) ? ReadHostFile(path) : "<missing>";
  }

  enum class State { OldData, NewData, Window };

  // What a crash left at root; a broken invariant fails the test.
  State Inspect(const std::string& root) {
    EXPECT_EQ(FilesOutsideTheDataDirectory(root), outside);
    const std::string data = Content(root, kData);
    if (data == "<missing>") {
      // Only between the two renames: both generations complete.
      EXPECT_EQ(Content(root, kBackup), oldData);
      EXPECT_EQ(Content(root, kTemp), newData);
      return State::Window;
    }
    if (data == newData) {
      EXPECT_EQ(Content(root, kBackup), oldData);
      return State::NewData;
    }
    EXPECT_EQ(data, oldData) << "the data file is neither the old nor the new one";
    return State::OldData;
  }

  // The next ordinary run, and what it leaves.
  void Recover(const std::string& root, State state) {
    ChildRun next = RunPurvekInChild(root);
    if (state == State::Window) {
      EXPECT_EQ(next.status, 1) << next.output;
      EXPECT_NE(next.output.find("QUINDARA.DAT FILE NOT FOUND"), std::string::npos) << next.output;
      EXPECT_EQ(Content(root, kData), "<missing>");
      EXPECT_EQ(Content(root, kBackup), oldData);
      EXPECT_EQ(Content(root, kTemp), newData);
      // The sysop gives the temporary file the data file's name back.
      fs::rename(root + "/" + kTemp, root + "/" + kData);
      next = RunPurvekInChild(root);
      const std::string log = Content(root, kLog);
      EXPECT_NE(log.find("QUINDARA.DAT Data File is Current\r\n", log.size() - 40), std::string::npos) << log;
    }
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(Content(root, kData), newData);
    EXPECT_EQ(Content(root, kBackup), oldData);
    EXPECT_EQ(Content(root, kTemp), "<missing>");
    EXPECT_EQ(FilesOutsideTheDataDirectory(root), outside);
  }

  BbsFixture fixture;
  std::string oldData, newData;
  std::map<std::string, std::string> outside;
};

TEST_P(CrashSweep, ProcessKilledAfterEveryOperation) {
  std::map<State, int> seen;
  int operations = 0;
  for (int crashAfter = 1;; ++crashAfter) {
    SCOPED_TRACE("killed after operation " + std::to_string(crashAfter));
    TempTree tree;
    Build(tree);
    const CrashPlan plan{tree.root, crashAfter, false, ""};
    const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, [&plan] { InstallCrashHost(plan); });
    if (!run.killed) {
      // The whole run needed fewer operations: it went through normally.
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(Content(tree.root, kData), newData);
      operations = crashAfter - 1;
      break;
    }
    const State state = Inspect(tree.root);
    ++seen[state];
    Recover(tree.root, state);
    if (HasFailure()) break;
  }
  // The sweep reached every stage of the replacement.
  EXPECT_GT(operations, 10);
  EXPECT_GT(seen[State::OldData], 0);
  EXPECT_GT(seen[State::Window], 0);
  EXPECT_GT(seen[State::NewData], 0);
}

TEST_P(CrashSweep, PowerCutAfterEveryOperation) {
  std::map<State, int> seen;
  int operations = 0;
  for (int crashAfter = 1;; ++crashAfter) {
    TempTree tree, states;
    Build(tree);
    const CrashPlan plan{tree.root, crashAfter, true, states.root};
    const ChildRun run =
        RunPurvekInChild(tree.root, {"C:\\QDR"}, [&plan] { InstallCrashHost(plan); }, WritePowerCutStates);
    if (!run.killed) {
      // A run that has ended with 0 has made its replacement durable: the
      // power may go at once.
      EXPECT_EQ(run.status, 0) << run.output;
      for (int variant = 0; fs::exists(states.Path(std::to_string(variant))); ++variant) {
        SCOPED_TRACE("power cut after the end, " + std::to_string(variant) + " unflushed name changes kept");
        EXPECT_EQ(Inspect(states.Path(std::to_string(variant))), State::NewData);
      }
      operations = crashAfter - 1;
      break;
    }
    int variants = 0;
    for (; fs::exists(states.Path(std::to_string(variants))); ++variants) {
      SCOPED_TRACE("power cut after operation " + std::to_string(crashAfter) + ", " + std::to_string(variants) +
                   " unflushed name changes kept");
      const std::string root = states.Path(std::to_string(variants));
      const State state = Inspect(root);
      ++seen[state];
      Recover(root, state);
    }
    EXPECT_GT(variants, 0) << "no state written after operation " << crashAfter;
    if (HasFailure()) break;
  }
  EXPECT_GT(operations, 10);
  EXPECT_GT(seen[State::OldData], 0);
  EXPECT_GT(seen[State::Window], 0);
  EXPECT_GT(seen[State::NewData], 0);
}

INSTANTIATE_TEST_SUITE_P(Trees, CrashSweep,
                         ::testing::Values(SweepCase{"Fresh", false}, SweepCase{"WithLeftovers", true}),
                         [](const ::testing::TestParamInfo<SweepCase>& param) { return std::string(param.param.name); });

}  // namespace
