// The warnings of a run that quietly does less than the sysop most likely
// meant: a user file read from the current directory, a log key that does
// not count, a data file without records. Each is one line on standard error
// after the end's own line; the run does its job and its status stays.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/replaced.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// Runs the program in scratch trees whose configuration or data file may hold a slip, and compares
// its status and the whole of its standard error with what the case expects. Cases() builds the
// table through Case() and UserFileWarning(), and WarningTest takes one row at a time: it writes
// the tree, lays the row's files over it, reads the data file, runs the program and reads the
// result. Those steps depend on that order. A last test runs the program three times over one copy
// of the sample BBS and expects silence.
constexpr const char* kDataFile = "C:\\QDR\\QUINDARA.DAT (<root>/QDR/QUINDARA.DAT)";

struct WarningCase {
  const char* name;
  std::string config;  // QDR/QUINDARA.CFG, lines ending in CR LF
  std::string folder;  // where the run starts, below the tree
  // A warning does not set it: rows with a warning still expect 0, while 1 comes from the user
  // file not found and 62 from the data file without a line.
  int status;
  // The whole of standard error; "<root>" stands for the tree's host path.
  std::string errors;
  // The first one tells the test whether the run is a dry one, so a switch has to stand before
  // C:\QDR.
  std::vector<std::string> arguments;
  // An empty string cannot ask for an empty file, as it keeps the sample's data. The row about a
  // data file without a line therefore writes the single byte 0x1A.
  std::string data;  // when not empty, QDR/QUINDARA.DAT instead of the sample's
};

WarningCase Case(const char* name, std::string config, std::string folder, int status, std::string errors,
                 std::vector<std::string> arguments = {"C:\\QDR"}, std::string data = "") {
  return {name, std::move(config), std::move(folder), status, std::move(errors), std::move(arguments),
          std::move(data)};
}

// Both keys are free of slips, for the rows about other keys: this LASTUSER value holds \LASTUS,
// so the user file's warning stays away even in a run started from QDR.
const std::string kGoodKeys = "QDRLOG C:\\QDR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n";
const std::string kLog = "BBSLOGFILE C:\\BBS.LOG\r\n";

// The value is given as the warning shows it, in capitals even where the configuration has
// lastuser.bbs. That bare name still warns, since no backslash stands before it. The folder is
// where the run starts: "QDR" gives C:\QDR\USER.BBS and the host path to match.
std::string UserFileWarning(const std::string& value, const std::string& folder) {
  return "purvek: warning: the LASTUSER value \"" + value +
         "\" holds no \\LASTUS, so the user file is USER.BBS of the current directory: C:\\" + folder +
         "\\USER.BBS (<root>/" + folder +
         "/USER.BBS); a run from another directory reads another file (LASTUSER names the BBS's LASTUSER.BBS, "
         "and USER.BBS is read beside it)\n";
}

// The first two rows share one configuration and differ in the starting folder: from QDR the run
// ends with 1 because no USER.BBS is found there, from BBS it works and still warns.
std::vector<WarningCase> Cases() {
  // The tail names what the slip costs, so it goes with the key: BBSLOGFILE takes this one,
  // LOGSTYLE the next. A near miss beside a BBSLOGFILE line that counts costs nothing and expects
  // no warning.
  const std::string noLog = ": the run has no BBS log\n";
  const std::string standardStyle = ": the log lines are in the Standard style\n";
  // A tab or an = after the key gives this reason, blanks before the key the other. The warning
  // shows a tab as a backslash and a t, hence the doubled backslash in the expected lines.
  const std::string blanks = " does not count (a key and its value are separated by blanks)";
  const std::string firstColumn = " does not count (a key stands at the start of its line)";
  return {
      Case("a user file named where the last-user file belongs, run from the data's folder",
       kLog + "QDRLOG C:\\QDR\r\nLASTUSER C:\\BBS\\USER.BBS\r\n", "QDR", 1,
       "purvek: user file C:\\QDR\\USER.BBS (<root>/QDR/USER.BBS) not found\n" +
           UserFileWarning("C:\\BBS\\USER.BBS", "QDR")),
      Case("the same, run from the BBS's folder: the run works and still warns",
       kLog + "QDRLOG C:\\QDR\r\nLASTUSER C:\\BBS\\USER.BBS\r\n", "BBS", 0, UserFileWarning("C:\\BBS\\USER.BBS", "BBS")),
      Case("a dry run warns too", kLog + "QDRLOG C:\\QDR\r\nLASTUSER lastuser.bbs\r\n", "BBS", 0,
       UserFileWarning("LASTUSER.BBS", "BBS"), {"--dry-run", "C:\\QDR"}, ""),
      Case("a tab after BBSLOGFILE", "BBSLOGFILE\tC:\\BBS.LOG\r\n" + kGoodKeys, "QDR", 0,
       "purvek: warning: the configuration line \"BBSLOGFILE\\tC:\\BBS.LOG\"" + blanks + noLog),
      Case("an = after BBSLOGFILE", "bbslogfile=C:\\BBS.LOG\r\n" + kGoodKeys, "QDR", 0,
       "purvek: warning: the configuration line \"bbslogfile=C:\\BBS.LOG\"" + blanks + noLog),
      Case("blanks before BBSLOGFILE", "  BBSLOGFILE C:\\BBS.LOG\r\n" + kGoodKeys, "QDR", 0,
       "purvek: warning: the configuration line \"  BBSLOGFILE C:\\BBS.LOG\"" + firstColumn + noLog),
      Case("a near miss beside a BBSLOGFILE line that counts", "BBSLOGFILE=C:\\OLD.LOG\r\n" + kLog + kGoodKeys, "QDR", 0,
       ""),
      Case("a tab after LOGSTYLE, in a dry run", kLog + "LOGSTYLE\tFD\r\n" + kGoodKeys, "QDR", 0,
       "purvek: warning: the configuration line \"LOGSTYLE\\tFD\"" + blanks + standardStyle,
       {"-n", "C:\\QDR"}, ""),
      Case("blanks before LOGSTYLE", kLog + " LOGSTYLE FD\r\n" + kGoodKeys, "QDR", 0,
       "purvek: warning: the configuration line \" LOGSTYLE FD\"" + firstColumn + standardStyle),
      Case("a data file without a [VERIF line", kLog + kGoodKeys, "QDR", 0,
       std::string("purvek: warning: no line of the data file ") + kDataFile +
           " holds \"[VERIF\": every line was taken as header, and no record was looked at\n",
       {"C:\\QDR"}, DataRecord("V1001", "GONE ONE") + "\r\n" + DataRecord("V1002", "GONE TWO") + "\r\n"),
      Case("every warning at once, in the order the run met them, after the trap's line",
       "BBSLOGFILE=C:\\BBS.LOG\r\nLOGSTYLE=FD\r\nQDRLOG C:\\QDR\r\nLASTUSER C:\\BBS\\USER.BBS\r\n", "BBS", 62,
       "purvek: Program Error 6200:1007: the data file " + std::string(kDataFile) + " holds no line\n" +
           UserFileWarning("C:\\BBS\\USER.BBS", "BBS") + "purvek: warning: the configuration line \"BBSLOGFILE=C:\\BBS.LOG\"" +
           blanks + noLog + "purvek: warning: the configuration line \"LOGSTYLE=FD\"" + blanks + standardStyle,
       {"C:\\QDR"}, "\x1a"),
      Case("a configuration without slips", kLog + "LOGSTYLE FD\r\n" + kGoodKeys, "QDR", 0, ""),
  };
}

class WarningTest : public ::testing::TestWithParam<WarningCase> {};

TEST_P(WarningTest, SaysWhatTheRunQuietlyDidLess) {
  const WarningCase& c = GetParam();
  TempTree tree;
  BbsFixture fixture;
  fixture.users = {"SYSOP", "ANNA"};
  // GONE ONE is not among the users, so a run that works has a record to purge.
  fixture.dataLines = DataRecords({"SYSOP", "GONE ONE", "ANNA"});
  WriteBbsTree(tree, fixture);
  tree.Write("QDR/QUINDARA.CFG", c.config);
  if (!c.data.empty()) tree.Write("QDR/QUINDARA.DAT", c.data);
  // Read after the row's own data is in place and before the run, which may rename the file.
  const std::string dataBefore = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
  options.arguments = c.arguments;
  // Decides which USER.BBS is read when the LASTUSER value does not count.
  options.workingDirectory = tree.Path(c.folder);
  const ProgramResult run = RunRedirected(options);
  EXPECT_EQ(run.status, c.status) << run.output;
  // The whole text is compared, so an extra warning, a missing one or another order fails too.
  EXPECT_EQ(run.errors, Replaced(c.errors, "<root>", tree.root));
  // The warning changes nothing of the job: a run that worked purged.
  const bool dryRun = c.arguments.front() != "C:\\QDR";
  // A purge keeps the old data as QUINDARA.BAK. Rows with their own data have no record to purge
  // even at status 0, so they belong with the failed and dry runs, whose data file must be
  // unchanged.
  if (c.status == 0 && c.data.empty() && !dryRun) {
    EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.BAK")), dataBefore);
  } else {
    EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), dataBefore);
  }
}

// GoogleTest takes letters, digits and underscores in a name, so "an = after LOGSTYLE" would
// become "an___after_LOGSTYLE". Two rows must not become the same name this way.
INSTANTIATE_TEST_SUITE_P(Warnings, WarningTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<WarningCase>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
                           return name;
                         });

// The sample BBS that comes with the program meets none of the slips.
TEST(Warnings, NoneOnTheSampleBbs) {
  TempTree tree;
  // A copy, because the real runs change the tree.
  fs::copy(std::string(PURVEK_SOURCE_DIR) + "/examples/sample-bbs", tree.root, fs::copy_options::recursive);
  // The dry run comes first, while the tree is fresh; the second real run then starts from what
  // the first one left.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--dry-run"}, std::vector<std::string>{}, std::vector<std::string>{}}) {
    ProgramOptions options;
    options.program = PURVEK_BINARY;
    options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
    options.arguments = arguments;
    options.workingDirectory = tree.Path("QDR");
    const ProgramResult run = RunRedirected(options);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.errors, "");
  }
}

}  // namespace
