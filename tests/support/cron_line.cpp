#include "support/cron_line.h"

#include <regex>

namespace {

// Cron's rule for the command: "%" ends it, and every later "%" is a line end
// of its standard input; a backslash before "%" makes it a plain "%" (and is
// dropped); every other backslash stays.
void SplitCommand(std::string_view text, CronJob* job) {
  std::string* out = &job->command;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '%') {
      *out += '%';
      ++i;
    } else if (text[i] == '%') {
      if (job->inputGiven) {
        *out += '\n';
      } else {
        job->inputGiven = true;
        out = &job->input;
      }
    } else {
      *out += text[i];
    }
  }
}

}  // namespace

bool ReadCronJob(std::string_view line, bool withUser, CronJob* job) {
  // The minute, hour and day of the month: digits, "*", "/", ",", "-"; the
  // month and the day of the week may be names ("jan", "mon-fri").
  static const std::regex kJob(
      R"(^\s*((@(reboot|yearly|annually|monthly|weekly|daily|midnight|hourly))|)"
      R"((([0-9*][0-9*/,-]*\s+){3}([0-9*][0-9*/,-]*|[A-Za-z]{3}(-[A-Za-z]{3})?)\s+)"
      R"(([0-9*][0-9*/,-]*|[A-Za-z]{3}(-[A-Za-z]{3})?)))\s+(.*)$)");
  std::cmatch match;
  if (!std::regex_match(line.data(), line.data() + line.size(), match, kJob)) return false;
  *job = CronJob{};
  job->schedule = match[1].str();
  std::string rest = match[match.size() - 1].str();
  if (withUser) {
    const std::size_t blank = rest.find_first_of(" \t");
    if (blank == std::string::npos) return false;
    job->user = rest.substr(0, blank);
    rest = rest.substr(rest.find_first_not_of(" \t", blank));
  }
  SplitCommand(rest, job);
  return true;
}
