// Every cron line the documents show (the README, the manual page, the files
// under examples/, commented ones included; all of /etc/cron.d's kind, with
// the user) read as cron reads it: cron ends
// the command at an unescaped "%" and feeds the rest to it as standard input,
// so "--max-purge=20%" would reach the program as "--max-purge=20". A line a
// sysop copies must work as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/cron_line.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

struct DocumentLine {
  std::string where;  // file:line
  std::string text;   // as a reader sees it
  bool decoded;       // false: an escape of the manual page that the test does not know
};

std::vector<std::string> FileLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text a line of the manual page shows, for the escapes it uses.
std::string Roff(const std::string& line, bool* decoded) {
  std::string text;
  *decoded = true;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      text += line[i];
      continue;
    }
    const char next = line[++i];
    if (next == '-') {
      text += '-';
    } else if (next == 'e') {
      text += '\\';
    } else if (next == '%' || next == '&') {
      // No character: "\%" in the source shows as a bare "%".
    } else if (next == '(' && line.compare(i + 1, 2, "dq") == 0) {
      text += '"';
      i += 2;
    } else if (next == '(' && line.compare(i + 1, 2, "aq") == 0) {
      text += '\'';
      i += 2;
    } else {
      *decoded = false;
      text += '\\';
      text += next;
    }
  }
  return text;
}

// A line as it stands in a document, a comment's "#" taken off.
std::string Uncommented(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return line;
  return line.substr(at + 1);
}

std::vector<DocumentLine> Lines(const fs::path& path, bool roff) {
  std::vector<DocumentLine> lines;
  int number = 0;
  for (const std::string& raw : FileLines(path)) {
    ++number;
    DocumentLine line{path.lexically_relative(PURVEK_SOURCE_DIR).string() + ":" + std::to_string(number), raw, true};
    if (roff) line.text = Roff(raw, &line.decoded);
    line.text = Uncommented(line.text);
    lines.push_back(line);
  }
  return lines;
}

struct Document {
  std::string name;
  std::vector<DocumentLine> lines;
};

std::vector<Document> Documents() {
  const fs::path source = PURVEK_SOURCE_DIR;
  std::vector<Document> documents = {{"README.md", Lines(source / "README.md", false)},
                                     {"docs/purvek.1", Lines(source / "docs" / "purvek.1", true)}};
  Document examples{"examples/", {}};
  for (const auto& entry : fs::recursive_directory_iterator(source / "examples")) {
    // The sample BBS is data, not a document.
    if (!entry.is_regular_file() || entry.path().string().find("sample-bbs") != std::string::npos) continue;
    for (DocumentLine& line : Lines(entry.path(), false)) examples.lines.push_back(std::move(line));
  }
  documents.push_back(std::move(examples));
  return documents;
}

// A setting line of a cron file: "LANG=C.UTF-8" alone.
bool SetsUtf8Locale(const std::string& text) {
  return std::regex_match(text, std::regex("\\s*LANG=C\\.UTF-8\\s*"));
}

TEST(CronLines, EveryDocumentedLineWorksAsCronReadsIt) {
  for (const Document& document : Documents()) {
    SCOPED_TRACE(document.name);
    int jobs = 0;
    bool utf8 = false;
    for (const DocumentLine& line : document.lines) utf8 |= SetsUtf8Locale(line.text);
    for (const DocumentLine& line : document.lines) {
      // Every document shows lines of /etc/cron.d, with the user.
      CronJob job;
      if (!ReadCronJob(line.text, true, &job)) continue;
      SCOPED_TRACE(line.where + ": " + line.text);
      ++jobs;
      EXPECT_TRUE(std::regex_match(job.user, std::regex("[a-z_][a-z0-9_-]*"))) << "no user: " << job.user;
      EXPECT_TRUE(line.decoded) << "an escape the manual page check does not know";
      // Cron would cut the command here and feed the rest to it.
      EXPECT_FALSE(job.inputGiven) << "an unescaped % (write \\% in a cron line)";
      // The shell cron hands the command to must take it.
      ProgramOptions options;
      options.program = "/bin/sh";
      options.arguments = {"-n", "-c", job.command};
      options.environment = TestEnvironment();
      const ProgramResult syntax = RunRedirected(options);
      EXPECT_EQ(syntax.status, 0) << syntax.errors;
      // A saved screen is read with grep in a UTF-8 shell: the job writes
      // it in UTF-8 (cron's own environment sets no locale).
      if (job.command.find("purvek") != std::string::npos && job.command.find('>') != std::string::npos) {
        EXPECT_TRUE(utf8 || job.command.find("LANG=C.UTF-8") != std::string::npos)
            << "the document sets no LANG=C.UTF-8 for the saved screen";
      }
    }
    // The check reads the documents as they are laid out: each shows cron lines.
    EXPECT_GT(jobs, 0) << "no cron line found";
  }
}

// Cron gives a job only the settings that stand above it in the file: every
// job of a cron file under examples/, also one left commented for the sysop
// to take instead, comes after the last setting.
TEST(CronLines, ACronFilesJobsComeAfterItsSettings) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(PURVEK_SOURCE_DIR) / "examples" / "cron.d")) {
    SCOPED_TRACE(entry.path().string());
    ++files;
    const std::vector<std::string> lines = FileLines(entry.path());
    std::size_t lastSetting = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (std::regex_match(lines[i], std::regex("[A-Za-z_][A-Za-z0-9_]*=.*"))) lastSetting = i;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      CronJob job;
      if (ReadCronJob(Uncommented(lines[i]), true, &job)) {
        EXPECT_GT(i, lastSetting) << lines[i];
      }
    }
  }
  EXPECT_GT(files, 0);
}

// The reading itself, on the lines a document might hold.
TEST(CronLines, ReadAsCronReadsThem) {
  const struct {
    const char* line;
    bool job;
    const char* command;
    bool inputGiven;
  } cases[] = {
      {"30 3 * * * bbs /usr/bin/purvek --max-purge=20% 'C:\\QDR'", true, "bbs /usr/bin/purvek --max-purge=20", true},
      {"30 3 * * * bbs /usr/bin/purvek --max-purge=20\\% 'C:\\QDR'", true,
       "bbs /usr/bin/purvek --max-purge=20% 'C:\\QDR'", false},
      {"  */15 1-5 1,15 jan mon-fri date", true, "date", false},
      {"@daily date +\\%F", true, "date +%F", false},
      {"PURVEK_DRIVES=C=/srv/bbs", false, "", false},
      {"The job is", false, "", false},
      {"| 2 | a usage error |", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CronJob job;
    ASSERT_EQ(ReadCronJob(c.line, false, &job), c.job);
    if (!c.job) continue;
    EXPECT_EQ(job.command, c.command);
    EXPECT_EQ(job.inputGiven, c.inputGiven);
  }
  CronJob job;
  ASSERT_TRUE(ReadCronJob("30 3 * * * bbs printf a%b%c", true, &job));
  EXPECT_EQ(job.user, "bbs");
  EXPECT_EQ(job.command, "printf a");
  EXPECT_EQ(job.input, "b\nc");
}

}  // namespace
