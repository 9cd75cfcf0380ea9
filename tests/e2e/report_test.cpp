// --report and --metrics: every end of a run on record, read back with the
// tools a sysop reads them with (Python's json, jq, promtool), and a file
// that cannot be written never changes how the run ends.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e/support/in_tree.h"
#include "support/bbs_tree.h"
#include "support/file_faults.h"
#include "support/replaced.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace {

// Each line of the report as JSON that leaves no choice: its keys in order,
// then the fields a case compares, ASCII only; the time and the duration
// are checked for their form and left out.
constexpr const char* kReadReport = R"PY(
import json, re, sys
text = open(sys.argv[1], 'rb').read().decode('utf-8')
assert text.endswith('\n'), 'no line end'
for line in text.split('\n')[:-1]:
    o = json.loads(line)
    assert re.fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d', o['time']), o['time']
    assert isinstance(o['seconds'], (int, float)) and o['seconds'] >= 0
    print(json.dumps([list(o), o['version'], o['status'], o['end'], o['error'], o['records'], o['purged'],
                      o['records_purged'], o['restored'], o['records_restored'], o['data_file'], o['backup']]))
)PY";

const std::string kKeys =
    R"(["time", "version", "status", "end", "error", "records", "purged", "records_purged", "restored", )"
    R"("records_restored", "data_file", "backup", "seconds"])";

bool HaveTool(const char* path) { return ::access(path, X_OK) == 0; }

ProgramResult RunTool(const std::string& program, std::vector<std::string> arguments) {
  ProgramOptions options;
  options.program = program;
  options.arguments = std::move(arguments);
  options.environment = TestEnvironment();
  return RunRedirected(options);
}

std::string ReadReport(const std::string& file) {
  const ProgramResult read = RunTool("/usr/bin/python3", {"-c", kReadReport, file});
  EXPECT_EQ(read.status, 0) << read.errors;
  return read.output;
}

struct EndCase {
  const char* name;
  std::vector<std::string> arguments;
  void (*prepare)(const TempTree& tree);
  int status;
  std::string fields;  // after the keys; ROOT stands for the tree's root
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// ANNA and SYSOP are users; "ANN" is a part of ANNA; "GÄRD" (0x8E in code
// page 437) with a control byte is gone.
void NightTree(const TempTree& tree) {
  BbsFixture fixture;
  fixture.users = {"ANNA", "SYSOP"};
  fixture.dataLines = {DataRecord("V1001", "ANNA"), DataRecord("V1002", "G\x8ERD\x01\tX"),
                       DataRecord("V1003", "ANN"), DataRecord("V1004", "SYSOP")};
  WriteBbsTree(tree, fixture);
}
void CurrentTree(const TempTree& tree) {
  BbsFixture fixture;
  fixture.users = {"ANNA", "SYSOP"};
  fixture.dataLines = DataRecords({"ANNA", "SYSOP"});
  WriteBbsTree(tree, fixture);
}
void RestoreTree(const TempTree& tree) {
  CurrentTree(tree);
  const std::string data = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
  tree.Write("QDR/QUINDARA.BAK", data + DataRecord("V1009", "\x99LA") + "\r\n");
}
void NoDataFile(const TempTree& tree) {
  BbsFixture fixture;
  fixture.users = {"ANNA"};
  fixture.dataFile = false;
  WriteBbsTree(tree, fixture);
}
// Three of four records belong to users who are gone: more than the limit
// of --max-purge=1 allows.
void GuardedTree(const TempTree& tree) {
  BbsFixture fixture;
  fixture.users = {"ANNA"};
  fixture.dataLines = DataRecords({"ANNA", "GONE ONE", "GONE TWO", "GONE THREE"});
  WriteBbsTree(tree, fixture);
}
void CutUserFile(const TempTree& tree) {
  CurrentTree(tree);
  tree.Write("BBS/USER.BBS", UserRecord("ANNA") + "x");
}

const std::string kGard = R"({"name": "G\u00c4RD\u0001\tX", "first": "V1002"})";

const EndCase kEnds[] = {
    {"Purged", {}, NightTree, 0,
     R"("2.10", 0, "purged", null, 4, 1, [)" + kGard +
         R"(], 0, [], "ROOT/QDR/QUINDARA.DAT", "ROOT/QDR/QUINDARA.BAK"])"},
    {"WholeNames", {"--whole-names"}, NightTree, 0,
     R"("2.10", 0, "purged", null, 4, 2, [)" + kGard +
         R"(, {"name": "ANN", "first": "V1003"}], 0, [], "ROOT/QDR/QUINDARA.DAT", "ROOT/QDR/QUINDARA.BAK"])"},
    {"DryRun", {"--dry-run"}, NightTree, 0,
     R"("2.10", 0, "dry-run", null, 4, 1, [)" + kGard + R"(], 0, [], "ROOT/QDR/QUINDARA.DAT", null])"},
    {"Current", {}, CurrentTree, 0, R"("2.10", 0, "current", null, 2, 0, [], 0, [], "ROOT/QDR/QUINDARA.DAT", null])"},
    {"Restored", {"--restore"}, RestoreTree, 0,
     R"("2.10", 0, "restored", null, 3, 0, [], 1, [{"name": "\u00d6LA", "first": "V1009"}], )"
     R"("ROOT/QDR/QUINDARA.DAT", "ROOT/QDR/QUINDARA.BAK"])"},
    {"Notice", {}, NoDataFile, 1,
     R"("2.10", 1, "notice", {"code": null, "line": "data file C:\\QDR\\QUINDARA.DAT )"
     R"((ROOT/QDR/QUINDARA.DAT) not found"}, 0, 0, [], 0, [], "ROOT/QDR/QUINDARA.DAT", null])"},
    {"Error", {}, CutUserFile, 59,
     R"("2.10", 59, "error", {"code": "5900:1004", "line": "Program Error 5900:1004: the user file )"
     R"(C:\\BBS\\USER.BBS (ROOT/BBS/USER.BBS) is cut short or of another format: its 241 bytes are no whole )"
     R"(number of 240-byte records; the data file was not opened"}, 0, 0, [], 0, [], "ROOT/QDR/QUINDARA.DAT", null])"},
    // The guard refused the purge: the records it would have dropped are
    // counted, but none was purged.
    {"Guarded", {"--max-purge=1"}, GuardedTree, 59,
     R"j("2.10", 59, "error", {"code": "5900:1008", "line": "Program Error 5900:1008: the run would purge 3 of 4 )j"
     R"j(records, more than 1, as the user file C:\\BBS\\USER.BBS named 1 user; QUINDARA.DAT was left as it was )j"
     R"j((check the user file; when it is right, --max-purge=100% allows the purge)"}, 4, 0, [], 0, [], )j"
     R"j("ROOT/QDR/QUINDARA.DAT", null])j"},
};

class ReportEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(ReportEnds, OneJsonLineWithItsFieldsInOrder) {
  if (!HaveTool("/usr/bin/python3")) GTEST_SKIP() << "python3 is missing";
  const EndCase& c = GetParam();
  TempTree tree;
  c.prepare(tree);
  std::vector<std::string> arguments = c.arguments;
  arguments.push_back("--report=" + tree.Path("night.json"));
  const ProgramResult run = RunRedirected(InBbsTree(tree, arguments));
  EXPECT_EQ(run.status, c.status) << run.errors;
  const std::string expected = "[" + kKeys + ", " + Replaced(c.fields, "ROOT", tree.root) + "\n";
  EXPECT_EQ(ReadReport(tree.Path("night.json")), expected);
  struct stat info {};
  ASSERT_EQ(::stat(tree.Path("night.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, ReportEnds, ::testing::ValuesIn(kEnds));

// A week of nights appends a line each; jq sums the purges.
TEST(Report, AWeekOfNightsSummedWithJq) {
  if (!HaveTool("/usr/bin/jq")) GTEST_SKIP() << "jq is missing";
  TempTree tree;
  const std::string report = tree.Path("nights.json");
  for (int night = 0; night < 7; ++night) {
    // Every other night a caller of a deleted user shows up again.
    BbsFixture fixture;
    fixture.users = {"SYSOP"};
    fixture.dataLines = DataRecords(night % 2 == 0 ? std::vector<std::string>{"SYSOP", "GONE", "GONE TOO"}
                                                   : std::vector<std::string>{"SYSOP"});
    WriteBbsTree(tree, fixture);
    ASSERT_EQ(RunRedirected(InBbsTree(tree, {"--report=" + report})).status, 0);
  }
  const ProgramResult sum = RunTool("/usr/bin/jq", {"-s", "map(.purged) | add", report});
  EXPECT_EQ(sum.status, 0) << sum.errors;
  EXPECT_EQ(sum.output, "8\n");
  const ProgramResult perNight = RunTool("/usr/bin/jq", {"-r", R"JQ("\(.end) \(.purged)")JQ", report});
  EXPECT_EQ(perNight.output, "purged 2\ncurrent 0\npurged 2\ncurrent 0\npurged 2\ncurrent 0\npurged 2\n");
}

// The metrics as the node exporter's textfile collector reads them: the
// Prometheus checker finds nothing wrong, and the last success is carried
// over a failed night.
TEST(Metrics, PassPromtoolAndKeepTheLastSuccess) {
  if (!HaveTool("/usr/bin/promtool") || !HaveTool("/usr/bin/python3")) GTEST_SKIP() << "promtool or python3 missing";
  TempTree tree;
  const std::string metrics = tree.Path("textfile/purvek.prom");
  tree.MakeDirectory("textfile");
  CurrentTree(tree);
  ASSERT_EQ(RunRedirected(InBbsTree(tree, {"--metrics=" + metrics})).status, 0);
  const ProgramResult check = RunTool("/bin/sh", {"-c", "promtool check metrics < \"$0\"", metrics});
  EXPECT_EQ(check.status, 0) << check.output << check.errors;
  EXPECT_EQ(check.output + check.errors, "");
  struct stat info {};
  ASSERT_EQ(::stat(metrics.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  // The second night fails: its status is there, the success of the first.
  CutUserFile(tree);
  ASSERT_EQ(RunRedirected(InBbsTree(tree, {"--metrics=" + metrics})).status, 59);
  constexpr const char* kValues = R"PY(
import sys
from prometheus_client.parser import text_string_to_metric_families
values = {}
for family in text_string_to_metric_families(open(sys.argv[1]).read()):
    assert family.type == 'gauge', family
    for sample in family.samples:
        assert not sample.labels
        values[sample.name] = sample.value
first = int(open(sys.argv[2]).read())
assert values['purvek_last_success_timestamp_seconds'] == first, values
assert values['purvek_last_run_timestamp_seconds'] >= first, values
print(sorted(values), values['purvek_last_run_exit_status'], values['purvek_last_run_records'],
      values['purvek_last_run_purged_records'])
)PY";
  // The first night's success, from the file the first run left.
  const std::string text = ReadHostFile(metrics);
  const std::string key = "purvek_last_success_timestamp_seconds ";
  const std::size_t at = text.find("\n" + key);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string first = text.substr(at + 1 + key.size(), text.find('\n', at + 1) - at - 1 - key.size());
  EXPECT_NE(first, "0");
  tree.Write("first", first);
  const ProgramResult values = RunTool("/usr/bin/python3", {"-c", kValues, metrics, tree.Path("first")});
  ASSERT_EQ(values.status, 0) << values.errors;
  EXPECT_EQ(values.output,
            "['purvek_last_run_duration_seconds', 'purvek_last_run_exit_status', 'purvek_last_run_purged_records', "
            "'purvek_last_run_records', 'purvek_last_run_timestamp_seconds', "
            "'purvek_last_success_timestamp_seconds'] 59.0 0.0 0.0\n");
}

// Neither file changes how a run ends: on a full disk, in a directory that
// does not exist or that the run may not write, and through a symbolic link, each gives its warning, the
// run its own status; no piece of a line and no new file is left behind.
TEST(Report, AFileThatCannotBeWrittenGivesAWarningAndKeepsTheStatus) {
  TempTree tree;
  CurrentTree(tree);
  tree.Write("target.json", "");
  ASSERT_EQ(::symlink(tree.Path("target.json").c_str(), tree.Path("link.json").c_str()), 0);
  const std::string missing = tree.Path("no/such/dir/night.json");
  ProgramResult run = RunRedirected(
      InBbsTree(tree, {"--report=" + missing, "--metrics=" + tree.Path("no/purvek.prom")}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "purvek: warning: the report " + missing + " could not be written: No such file or directory\n"
                        "purvek: warning: the metrics file " + tree.Path("no/purvek.prom") +
                        " could not be written: No such file or directory\n");
  run = RunRedirected(InBbsTree(tree, {"--report=" + tree.Path("link.json")}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors,
            "purvek: warning: the report " + tree.Path("link.json") + " could not be written: it is a symbolic link\n");
  EXPECT_EQ(ReadHostFile(tree.Path("target.json")), "");

  if (!RunningAsRoot()) GTEST_SKIP() << "another user's run and a small tmpfs need root";
  // A directory the run's user may not write: a dry run by nobody, in a
  // tree of nobody's, asked to report into one of root's.
  if (HaveTool("/usr/bin/setpriv")) {
    TempTree theirs;
    CurrentTree(theirs);
    theirs.MakeDirectory("roots");
    ASSERT_EQ(::chmod(theirs.root.c_str(), 0755), 0);
    const ProgramResult chown = RunTool("/bin/sh", {"-c", "chown -R 65534:65534 \"$0\" && chown 0:0 \"$0/roots\"",
                                                    theirs.root});
    ASSERT_EQ(chown.status, 0) << chown.errors;
    ProgramOptions asNobody = InBbsTree(theirs, {"--reuid=65534", "--regid=65534", "--clear-groups", PURVEK_BINARY,
                                                 "-n", "--report=" + theirs.Path("roots/night.json"),
                                                 "--metrics=" + theirs.Path("roots/purvek.prom")});
    asNobody.program = "/usr/bin/setpriv";
    run = RunRedirected(asNobody);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "purvek: warning: the report " + theirs.Path("roots/night.json") +
                              " could not be written: Permission denied\n"
                              "purvek: warning: the metrics file " + theirs.Path("roots/purvek.prom") +
                              " could not be written: Permission denied\n");
  }

  SmallDisk disk(16);
  if (!disk.mounted) GTEST_SKIP() << "tmpfs could not be mounted here";
  const std::string report = disk.directory.Path("night.json");
  // An earlier night's line that leaves a little room in its page: the
  // new line's first bytes get in, the rest does not, and all of it is
  // taken back.
  const std::string earlier = "{\"an earlier night\": \"" + std::string(4000, 'x') + "\"}\n";
  disk.directory.Write("night.json", earlier);
  {
    // Every block of the disk taken.
    std::ofstream filler(disk.directory.Path("FILLER"), std::ios::binary);
    const std::string block(4096, 'f');
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
    }
  }
  const std::string metrics = disk.directory.Path("purvek.prom");
  run = RunRedirected(InBbsTree(tree, {"--report=" + report, "--metrics=" + metrics}));
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.errors.find("purvek: warning: the report " + report + " could not be written: No space left on device\n"),
            std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("purvek: warning: the metrics file " + metrics +
                            " could not be written: No space left on device\n"),
            std::string::npos) << run.errors;
  EXPECT_EQ(ReadHostFile(report), earlier);
  EXPECT_FALSE(HostFileExists(metrics));
  EXPECT_EQ(RunTool("/bin/sh", {"-c", "ls -A \"$0\"", disk.directory.root}).output, "FILLER\nnight.json\n");
}

}  // namespace

// A report and metrics that a run as root creates belong to their
// directory's owner, as the log does: the BBS user's later runs, or a run
// that becomes that user, can still write them.
TEST(ReportFiles, ARootRunGivesNewOnesTheirDirectorysOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TempTree tree;
  NoDataFile(tree);
  TempTree theirs;
  ASSERT_EQ(::chown(theirs.root.c_str(), 1234, 1234), 0);
  const std::string report = theirs.Path("night.json");
  const std::string metrics = theirs.Path("purvek.prom");
  const ProgramResult run = RunRedirected(InBbsTree(tree, {"--report=" + report, "--metrics=" + metrics}));
  EXPECT_EQ(run.status, 1) << run.errors;
  for (const std::string& file : {report, metrics}) {
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_uid, 1234u) << file;
    EXPECT_EQ(info.st_gid, 1234u) << file;
    EXPECT_EQ(info.st_mode & 07777, 0644u) << file;
  }
}
