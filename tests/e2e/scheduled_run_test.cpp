// The cron entry and the systemd service under examples/ run as written: the
// command and environment they hold are taken from the files, only the BBS
// directory, the output file and the program's path are moved to scratch
// places. A scheduled run has no terminal: it must end normally and leave
// the last run's screen as plain text in the output file, and say nothing on
// standard error (cron's mail, the journal) unless it did not end normally.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/cron_line.h"
#include "support/replaced.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kExampleRoot = "/srv/bbs";
constexpr const char* kExampleOutput = "/var/log/purvek/last-run.txt";
// Where the package installs the program.
constexpr const char* kExampleProgram = "/usr/bin/purvek";

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trimmed(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

int Count(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
  return count;
}

// A BBS for drive C: with C:\QDR\QUINDARA.CFG: the bundled sample when the
// source tree has one, else a small one with records to purge.
void WriteSampleBbs(const TempTree& tree) {
  fs::path sample = fs::path(PURVEK_SOURCE_DIR) / "examples" / "sample-bbs";
  if (fs::exists(sample / "QDR" / "QUINDARA.CFG")) {
    fs::copy(sample, tree.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // A checkout made under umask 002 leaves it group-writable, and a run
    // as root takes no orders from such a file.
    fs::permissions(tree.Path("QDR/QUINDARA.CFG"), fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    return;
  }
  BbsFixture fixture;
  fixture.users = {"JOHN SMITH", "SYSOP"};
  fixture.dataLines = DataRecords({"JOHN SMITH", "BOB MILLER", "SYSOP", "KAREN WHITE"});
  WriteBbsTree(tree, fixture);
}

// What a scheduled run must leave: the last run's screen alone, as plain
// text, in the output file.
void ExpectLastRunOnly(const std::string& outputFile) {
  ASSERT_TRUE(HostFileExists(outputFile));
  std::string output = ReadHostFile(outputFile);
  EXPECT_EQ(Count(output, "LOADING QUINDARA.CFG FILE"), 1) << output;
  EXPECT_EQ(Count(output, "Purvek/2 v2.10"), 1) << output;
  EXPECT_EQ(output.find('\x1B'), std::string::npos) << "control sequences in the output file";
  EXPECT_NE(output.find("\r\n"), std::string::npos);
  EXPECT_EQ(output.find("Program Error"), std::string::npos) << output;
}

// Two nights on the sample BBS, then a night whose data file is gone: the
// first replaces the data file, the second finds it current, both silent on
// standard error; the third stops with its notice in the output file and one
// line on standard error for the sysop's mail or journal.
void ExpectThreeNights(const TempTree& tree, const ProgramOptions& options, const std::string& output,
                       const std::function<void()>& afterFirstNight = nullptr) {
  for (int night = 1; night <= 2; ++night) {
    ProgramResult result = RunRedirected(options);
    ASSERT_EQ(result.status, 0) << ReadHostFile(output) << result.errors;
    EXPECT_EQ(result.errors, "") << "night " << night;
    ExpectLastRunOnly(output);
    if (night == 1 && afterFirstNight) afterFirstNight();
  }
  EXPECT_TRUE(tree.Exists("QDR/QUINDARA.BAK"));
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));

  std::filesystem::remove(tree.Path("QDR/QUINDARA.DAT"));
  ProgramResult result = RunRedirected(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(ReadHostFile(output).find(" *  QUINDARA.DAT FILE NOT FOUND  * "), std::string::npos);
  EXPECT_EQ(Count(ReadHostFile(output), "LOADING QUINDARA.CFG FILE"), 1);
  EXPECT_EQ(result.errors.rfind("purvek: ", 0), 0u) << result.errors;
  EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << "one line: " << result.errors;
  EXPECT_NE(result.errors.find("QUINDARA.DAT"), std::string::npos) << result.errors;
}

// ---- cron ---------------------------------------------------------------

struct CronEntry {
  std::vector<std::string> environment;  // NAME=value, in file order
  std::string user;
  std::string command;
  int jobs = 0;
};

// An /etc/cron.d file: comments, NAME=value lines, and jobs of five time
// fields, a user and the command for /bin/sh.
CronEntry ReadCronFile(const std::string& path) {
  CronEntry entry;
  for (const std::string& raw : Lines(path)) {
    std::string line = Trimmed(raw);
    if (line.empty() || line[0] == '#') continue;
    std::size_t equals = line.find('=');
    std::size_t blank = line.find_first_of(" \t");
    if (equals != std::string::npos && (blank == std::string::npos || equals < blank)) {
      entry.environment.push_back(Trimmed(line.substr(0, equals)) + "=" + Trimmed(line.substr(equals + 1)));
      continue;
    }
    // As cron reads it: an unescaped "%" would end the command.
    CronJob job;
    EXPECT_TRUE(ReadCronJob(line, true, &job)) << line;
    EXPECT_FALSE(job.inputGiven) << line;
    entry.user = job.user;
    entry.command = Trimmed(job.command);
    ++entry.jobs;
  }
  return entry;
}

TEST(ScheduledRun, CronEntryAsWritten) {
  CronEntry entry = ReadCronFile(std::string(PURVEK_SOURCE_DIR) + "/examples/cron.d/purvek");
  ASSERT_EQ(entry.jobs, 1);
  // The screen replaces the output file; standard error is left to cron.
  ASSERT_NE(entry.command.find(std::string(">") + kExampleOutput), std::string::npos) << entry.command;
  ASSERT_EQ(entry.command.find(">>"), std::string::npos) << entry.command;
  ASSERT_EQ(entry.command.find("2>"), std::string::npos) << entry.command;
  ASSERT_EQ(entry.command.rfind(kExampleProgram, 0), 0u) << entry.command;

  TempTree tree, scratch;
  WriteSampleBbs(tree);
  // A caller whose name holds a code page 437 letter, gone from the BBS.
  tree.Write("QDR/QUINDARA.DAT",
             ReadHostFile(tree.Path("QDR/QUINDARA.DAT")) + DataRecord("V9999", "J\x9aRGEN M\x9aLLER") + "\r\n");
  std::string output = scratch.Path("last-run.txt");

  // As cron starts a job: HOME and LOGNAME of the user, the file's settings,
  // no terminal.
  std::vector<std::string> environment = {"HOME=" + scratch.root, "LOGNAME=" + entry.user};
  bool drives = false;
  for (const std::string& setting : entry.environment) {
    std::string value = Replaced(setting, kExampleRoot, tree.root);
    if (setting.rfind("PURVEK_DRIVES=", 0) == 0) drives = value != setting;
    environment.push_back(value);
  }
  ASSERT_TRUE(drives) << "the cron file maps no drive to " << kExampleRoot;

  ProgramOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", Replaced(Replaced(entry.command, kExampleOutput, output), kExampleProgram, PURVEK_BINARY)};
  options.environment = environment;
  options.workingDirectory = scratch.root;
  // The sysop reads the saved screen with grep in a UTF-8 shell: text, not
  // "binary file matches" (the job's LANG does it), and one "(purged)" for
  // each record purged.
  ExpectThreeNights(tree, options, output, [&] {
    ProgramOptions grep;
    grep.program = "/bin/sh";
    grep.arguments = {"-c",
                      "grep -o '(purged)' \"$1\" | wc -l; grep -o 'J.RGEN M.LLER (purged)' \"$1\"; "
                      "grep 'Purged ' \"$1\"",
                      "sh", output};
    grep.environment = TestEnvironment({"LANG=C.UTF-8"});
    const ProgramResult found = RunRedirected(grep);
    EXPECT_EQ(found.output,
              "4\nJ\xc3\x9cRGEN M\xc3\x9cLLER (purged)\n"
              "Purged 4 of 11 records; the old data file is kept as QUINDARA.BAK.\r\n");
    EXPECT_EQ(found.errors, "");
  });
}

// ---- systemd ------------------------------------------------------------

using UnitFile = std::map<std::string, std::vector<std::string>>;  // "Section.Key" -> values

UnitFile ReadUnitFile(const std::string& path) {
  UnitFile unit;
  std::string section;
  for (const std::string& raw : Lines(path)) {
    std::string line = Trimmed(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    unit[section + "." + Trimmed(line.substr(0, equals))].push_back(Trimmed(line.substr(equals + 1)));
  }
  return unit;
}

// Splits a command line as systemd does: blanks between words, double or
// single quotes around one, and the C escapes of backslash and quotes.
// Other escapes and specifiers are not used by the example and fail.
std::vector<std::string> SplitUnitCommand(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    char quote = line[i] == '"' || line[i] == '\'' ? line[i++] : '\0';
    std::string word;
    while (i < line.size() && (quote ? line[i] != quote : line[i] != ' ' && line[i] != '\t')) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        char next = line[i + 1];
        EXPECT_TRUE(next == '\\' || next == '"' || next == '\'') << "unsupported escape in " << line;
        word += next;
        i += 2;
        continue;
      }
      EXPECT_NE(line[i], '%') << "unsupported specifier in " << line;
      word += line[i++];
    }
    if (quote) ++i;
    words.push_back(word);
  }
  return words;
}

TEST(ScheduledRun, SystemdServiceAsWritten) {
  UnitFile service = ReadUnitFile(std::string(PURVEK_SOURCE_DIR) + "/examples/systemd/purvek.service");
  ASSERT_EQ(service["Service.Type"], std::vector<std::string>{"oneshot"});
  ASSERT_EQ(service["Service.ExecStart"].size(), 1u);
  std::vector<std::string> command = SplitUnitCommand(service["Service.ExecStart"][0]);
  ASSERT_FALSE(command.empty());
  ASSERT_EQ(command[0], kExampleProgram);
  // The screen replaces the file; standard error goes to the journal.
  EXPECT_EQ(service["Service.StandardOutput"], std::vector<std::string>{std::string("truncate:") + kExampleOutput});
  EXPECT_EQ(service["Service.StandardError"], std::vector<std::string>{"journal"});

  TempTree tree, scratch;
  WriteSampleBbs(tree);
  std::string output = scratch.Path("last-run.txt");
  // A system service starts with an empty environment but for its own
  // settings, in the root directory, without a terminal.
  std::vector<std::string> environment = {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"};
  for (const std::string& line : service["Service.Environment"]) {
    for (const std::string& assignment : SplitUnitCommand(line)) {
      environment.push_back(Replaced(assignment, kExampleRoot, tree.root));
    }
  }
  ASSERT_GT(environment.size(), 1u);

  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.arguments.assign(command.begin() + 1, command.end());
  options.environment = environment;
  options.workingDirectory = "/";
  options.outputTo = output;
  ExpectThreeNights(tree, options, output);
}

TEST(ScheduledRun, SystemdTimerStartsTheServiceNightly) {
  UnitFile timer = ReadUnitFile(std::string(PURVEK_SOURCE_DIR) + "/examples/systemd/purvek.timer");
  ASSERT_EQ(timer["Timer.OnCalendar"].size(), 1u);
  // The timer starts the service of its own name unless it names another.
  for (const std::string& unit : timer["Timer.Unit"]) EXPECT_EQ(unit, "purvek.service");
  EXPECT_EQ(timer["Install.WantedBy"], std::vector<std::string>{"timers.target"});
}

// Where systemd is at hand, it must accept the timer's calendar expression.
TEST(ScheduledRun, SystemdAcceptsTheTimersCalendar) {
  UnitFile timer = ReadUnitFile(std::string(PURVEK_SOURCE_DIR) + "/examples/systemd/purvek.timer");
  ASSERT_EQ(timer["Timer.OnCalendar"].size(), 1u);
  ProgramOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", "command -v systemd-analyze >/dev/null || exit 77; "
                             "systemd-analyze calendar --iterations=2 \"$1\"",
                       "sh", timer["Timer.OnCalendar"][0]};
  options.environment = TestEnvironment();
  ProgramResult result = RunRedirected(options);
  if (result.status == 77) GTEST_SKIP() << "systemd-analyze is not installed";
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
}

// ---- logrotate ------------------------------------------------------------

// For those who append every night: logrotate takes the example as written
// (only the file's place moved) and rotates the file, leaving an empty one
// with the old one's owner and mode for the next night.
TEST(ScheduledRun, LogrotateExampleRotatesTheAppendedFile) {
  constexpr const char* kAppendedOutput = "/var/log/purvek/runs.txt";
  std::string example = ReadHostFile(std::string(PURVEK_SOURCE_DIR) + "/examples/logrotate/purvek");
  ASSERT_NE(example.find(std::string(kAppendedOutput) + " {"), std::string::npos) << example;
  std::string cron = ReadHostFile(std::string(PURVEK_SOURCE_DIR) + "/examples/cron.d/purvek");
  EXPECT_NE(cron.find(std::string(">>") + kAppendedOutput), std::string::npos)
      << "the cron example should show the appending line that the logrotate example rotates";

  TempTree scratch;
  std::string runs = scratch.Path("runs.txt");
  scratch.Write("purvek.conf", Replaced(example, kAppendedOutput, runs));
  scratch.Write("runs.txt", "night 1\r\n");
  ProgramOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", "command -v logrotate >/dev/null || exit 77; "
                             "logrotate --force --state \"$1/state\" \"$1/purvek.conf\"",
                       "sh", scratch.root};
  options.environment = TestEnvironment({"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
  ProgramResult result = RunRedirected(options);
  if (result.status == 77) GTEST_SKIP() << "logrotate is not installed";
  ASSERT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_EQ(ReadHostFile(runs + ".1"), "night 1\r\n");
  ASSERT_TRUE(HostFileExists(runs));
  EXPECT_EQ(ReadHostFile(runs), "");
}

}  // namespace
