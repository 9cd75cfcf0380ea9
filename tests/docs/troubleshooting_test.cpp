// The sysop's documents against the program. The troubleshooting table of the
// README must have a row for every "Program Error" line the tests that run the
// program met in this test run (they record each one; this check runs after
// all of them), and the manual page must explain every failure code the program
// knows and every section a report can name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_errors.h"

namespace {

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(PURVEK_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of the part of `lines` that starts at the line `heading` and
// ends before the next line that begins with `nextHeading`.
std::vector<std::string> Part(const std::vector<std::string>& lines, const std::string& heading,
                              const std::string& nextHeading) {
  std::vector<std::string> part;
  bool inside = false;
  for (const std::string& line : lines) {
    if (inside && line.rfind(nextHeading, 0) == 0) break;
    if (inside) part.push_back(line);
    if (line == heading) inside = true;
  }
  return part;
}

// The cells of a Markdown table row, trimmed.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '|' && row[i - 1] != '\\') {
      std::size_t begin = cell.find_first_not_of(' ');
      cells.push_back(begin == std::string::npos ? "" : cell.substr(begin, cell.find_last_not_of(' ') + 1 - begin));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// Report text ("5900:1004") to its row in the README's troubleshooting table.
std::map<std::string, std::vector<std::string>> TroubleshootingRows() {
  std::map<std::string, std::vector<std::string>> rows;
  for (const std::string& line : Part(Lines(SourceFile("README.md")), "## Troubleshooting", "## ")) {
    if (line.rfind("|", 0) != 0) continue;
    std::vector<std::string> pairs = ProgramErrorPairs(line);
    if (pairs.empty()) continue;
    EXPECT_EQ(pairs.size(), 1u) << "one report per row: " << line;
    EXPECT_EQ(rows.count(pairs[0]), 0u) << "two rows for " << pairs[0];
    rows[pairs[0]] = Cells(line);
  }
  return rows;
}

// The codes of the manual page's FAILURE CODES list (".TP", then ".B 59").
std::set<int> ManualFailureCodes() {
  std::set<int> codes;
  std::vector<std::string> part = Part(Lines(SourceFile("docs/purvek.1")), ".SH \"FAILURE CODES\"", ".SH");
  static const std::regex kEntry(R"(\.B (\d+))");
  for (std::size_t i = 1; i < part.size(); ++i) {
    std::smatch match;
    if (part[i - 1] == ".TP" && std::regex_match(part[i], match, kEntry)) codes.insert(std::stoi(match[1]));
  }
  return codes;
}

TEST(Troubleshooting, EveryProgramErrorTheTestsMetHasARow) {
  const char* recordPath = std::getenv(kProgramErrorRecordVariable);
  ASSERT_NE(recordPath, nullptr) << kProgramErrorRecordVariable << " is not set: run this through ctest";
  std::ifstream record(recordPath);
  std::set<std::string> seen;
  for (std::string pair; std::getline(record, pair);) {
    if (!pair.empty()) seen.insert(pair);
  }
  if (seen.empty()) GTEST_SKIP() << "no test of this run showed a \"Program Error\" line";

  std::map<std::string, std::vector<std::string>> rows = TroubleshootingRows();
  for (const std::string& pair : seen) {
    auto row = rows.find(pair);
    EXPECT_NE(row, rows.end()) << "README.md, Troubleshooting: no row for \"Program Error " << pair
                               << " Occured. . .\"";
  }
}

TEST(Troubleshooting, EveryRowSaysWhyAndWhatToDo) {
  std::map<std::string, std::vector<std::string>> rows = TroubleshootingRows();
  ASSERT_FALSE(rows.empty()) << "README.md has no troubleshooting table";
  std::set<int> explained = ManualFailureCodes();
  for (const auto& [pair, cells] : rows) {
    ASSERT_EQ(cells.size(), 3u) << pair;
    EXPECT_GT(cells[1].size(), 10u) << pair << ": the cause is missing";
    EXPECT_GT(cells[2].size(), 10u) << pair << ": the fix is missing";
    int section = std::stoi(pair.substr(5));
    EXPECT_TRUE(section >= 1000 && section <= 1008) << pair;
    EXPECT_TRUE(explained.count(std::stoi(pair.substr(0, 2)))) << pair << ": the manual page does not list the code";
  }
}

// Every code of the failure type, read from its header, has its entry in
// the manual page: a new code cannot go unexplained.
TEST(Troubleshooting, TheManualPageExplainsEveryFailureCode) {
  std::string header = SourceFile("src/base/failure.h");
  std::set<int> codes;
  // The rows of the one table of failure codes: CODE(kName, number, "meaning").
  static const std::regex kCode(R"(CODE\(k[A-Za-z]+, (\d+),)");
  for (auto it = std::sregex_iterator(header.begin(), header.end(), kCode); it != std::sregex_iterator(); ++it) {
    codes.insert(std::stoi((*it)[1]));
  }
  ASSERT_GE(codes.size(), 10u) << "the failure codes were not found in src/base/failure.h";
  std::set<int> explained = ManualFailureCodes();
  for (int code : codes) EXPECT_TRUE(explained.count(code)) << "docs/purvek.1: no entry for failure code " << code;
  for (int code : explained) EXPECT_TRUE(codes.count(code)) << "docs/purvek.1: code " << code << " does not exist";
}

TEST(Troubleshooting, TheManualPageNamesEverySection) {
  std::vector<std::string> part = Part(Lines(SourceFile("docs/purvek.1")), ".SH SECTIONS", ".SH");
  std::string text;
  for (const std::string& line : part) text += line + "\n";
  for (int section = 1000; section <= 1008; ++section) {
    EXPECT_TRUE(std::regex_search(text, std::regex("(^|\n)" + std::to_string(section) + "\t")))
        << "docs/purvek.1, SECTIONS: no row for " << section;
  }
}

}  // namespace
