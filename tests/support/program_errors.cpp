/*
 * Picks well-formed report codes out of a program's output and appends them to the file that an
 * environment variable names.
 */
#include "support/program_errors.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

bool Digits(std::string_view text, std::size_t at, std::size_t count) {
  // A report cut off by the end of the text fails here, before the loop could index past it.
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ProgramErrorPairs(std::string_view text) {
  static constexpr std::string_view kLead = "Program Error ";
  std::vector<std::string> pairs;
  for (std::size_t at = text.find(kLead); at != std::string_view::npos; at = text.find(kLead, at + 1)) {
    std::size_t report = at + kLead.size();
    // In "5900:1004" the checks cover "59" at 0, "00:" at 2 and "1004" at 5, nine characters in
    // all. The first check also proves that report + 2 lies within the text, as substr requires.
    if (Digits(text, report, 2) && text.substr(report + 2, 3) == "00:" && Digits(text, report + 5, 4)) {
      pairs.emplace_back(text.substr(report, 9));
    }
  }
  return pairs;
}

void RecordProgramErrors(std::string_view text) {
  const char* path = ::getenv(kProgramErrorRecordVariable);
  if (path == nullptr || *path == '\0') return;
  std::string lines;
  for (const std::string& pair : ProgramErrorPairs(text)) lines += pair + "\n";
  // Without a report the file is not even created.
  if (lines.empty()) return;
  // One write with O_APPEND: tests that run at the same time never mix
  // their lines.
  int file = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (file < 0) return;
  ssize_t written = ::write(file, lines.data(), lines.size());
  (void)written;
  ::close(file);
}
