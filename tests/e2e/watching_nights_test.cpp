// The README's "Watching the nights" as a sysop would copy it: the cron line
// run as cron runs it (its "\%" a "%"), the jq line on the report it left,
// the metrics through promtool, and the alert rule through promtool's rule
// check. Only the program's path and the two directories are moved to
// scratch places.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/replaced.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// The README's section, from its heading to the next one.
std::string Section() {
  const std::string readme = ReadHostFile(std::string(PURVEK_SOURCE_DIR) + "/README.md");
  const std::size_t start = readme.find("\n## Watching the nights\n");
  if (start == std::string::npos) return {};
  return readme.substr(start, readme.find("\n## ", start + 1) - start);
}

// The first fenced block after `after` whose opening fence is `fence`.
std::string Block(const std::string& text, const std::string& fence, const std::string& after = {}) {
  const std::size_t from = text.find(after);
  const std::size_t open = text.find("\n" + fence + "\n", from == std::string::npos ? 0 : from);
  if (open == std::string::npos) return {};
  const std::size_t begin = open + fence.size() + 2;
  return text.substr(begin, text.find("\n```\n", begin) + 1 - begin);
}

bool HaveTool(const char* path) { return ::access(path, X_OK) == 0; }

ProgramResult Shell(const std::string& command, const std::vector<std::string>& environment = {}) {
  ProgramOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", command};
  options.environment = TestEnvironment(environment);
  return RunRedirected(options);
}

TEST(WatchingTheNights, TheCronLineTheJqLineAndTheAlertRuleWorkAsWritten) {
  if (!HaveTool("/usr/bin/jq") || !HaveTool("/usr/bin/promtool")) GTEST_SKIP() << "jq or promtool is missing";
  const std::string section = Section();
  ASSERT_FALSE(section.empty());
  TempTree tree;
  BbsFixture fixture;
  fixture.users = {"JOHN SMITH", "SYSOP"};
  // Two of eleven purged: within the line's --max-purge=20%.
  fixture.dataLines = DataRecords({"JOHN SMITH", "BOB MILLER", "SYSOP", "KAREN WHITE", "SYSOP", "SYSOP", "SYSOP",
                                   "SYSOP", "SYSOP", "SYSOP", "JOHN SMITH"});
  WriteBbsTree(tree, fixture);
  tree.MakeDirectory("log");
  tree.MakeDirectory("textfile");

  // The cron line: five time fields and the user, then the command.
  std::string cron = Block(section, "```", "A cron line");
  ASSERT_EQ(cron.rfind("30 3 * * * bbs ", 0), 0u) << cron;
  cron = cron.substr(std::string("30 3 * * * bbs ").size());
  cron.pop_back();
  // cron ends the command at a "%" that has no backslash before it.
  for (std::size_t at = cron.find('%'); at != std::string::npos; at = cron.find('%', at + 1)) {
    ASSERT_TRUE(at > 0 && cron[at - 1] == '\\') << "an unescaped % in the cron line: " << cron;
  }
  cron = Replaced(cron, "\\%", "%");
  cron = Replaced(cron, "/usr/bin/purvek", PURVEK_BINARY);
  cron = Replaced(cron, "/var/log/purvek", tree.Path("log"));
  cron = Replaced(cron, "/var/lib/prometheus/node-exporter", tree.Path("textfile"));
  const ProgramResult night = Shell(cron, {"PURVEK_DRIVES=C=" + tree.root});
  EXPECT_EQ(night.status, 0) << cron << "\n" << night.errors;
  EXPECT_EQ(night.errors, "");

  // The purges of every night, one line each: the date and the count.
  std::string jq = Block(section, "```sh", "The purges");
  ASSERT_EQ(jq.rfind("jq ", 0), 0u) << jq;
  jq = Replaced(jq, "/var/log/purvek", tree.Path("log"));
  const ProgramResult purges = Shell(jq);
  EXPECT_EQ(purges.status, 0) << purges.errors;
  ASSERT_EQ(purges.output.size(), std::string("2027-01-02 2\n").size()) << purges.output;
  EXPECT_EQ(purges.output.substr(10), " 2\n");

  const ProgramResult metrics = Shell("promtool check metrics < " + tree.Path("textfile/purvek.prom"));
  EXPECT_EQ(metrics.status, 0) << metrics.output << metrics.errors;

  // The alert rule, as promtool reads a rule file.
  tree.Write("rules.yml", Block(section, "```yaml"));
  const ProgramResult rules = Shell("promtool check rules " + tree.Path("rules.yml"));
  EXPECT_EQ(rules.status, 0) << rules.output << rules.errors;
  EXPECT_NE(rules.output.find("SUCCESS: 1 rules found"), std::string::npos) << rules.output;
}

}  // namespace
