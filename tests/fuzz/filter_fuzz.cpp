// The whole filter and replacement over an arbitrary data file and roster.
// The input is the roster (its length in the first two bytes, then that many
// bytes of names; a NUL is added at its end) and then the data file. The
// copy must hold the header and every kept record, unchanged and in order,
// each followed by CR LF, and nothing else; a run that drops nothing leaves
// the data file as it was; one that drops something leaves the copy as the
// data file and the old data file as the backup; one that would drop more
// than half of the records and more than 10 ends with 59 in section 1008
// and leaves the data file as it was.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/datafile.h"
#include "fuzz_support.h"
#include "base/bytes.h"
#include "base/failure.h"
#include "files/files.h"
#include "roster/roster.h"
#include "run/run.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// The lines of the data file as the file services read them.
std::vector<std::string> LinesOf(const char* path) {
  std::vector<std::string> lines;
  const int number = FreeFileNumber();
  OpenFile(path, number, FileMode::TextRead);
  while (!AtFileEnd(number)) lines.push_back(ReadTextLine(number));
  CloseFile(number);
  return lines;
}

struct Expected {
  std::string copy;
  bool purged = false;
  int records = 0, dropped = 0;  // the lines after the header that are no comments, and those dropped
};

Expected ExpectedCopy(const std::vector<std::string>& lines, const std::string& roster) {
  Expected expected;
  bool records = false;
  for (const std::string& line : lines) {
    bool keep = true;
    if (records) {
      const std::string_view name = Trimmed(line.size() > 12 ? std::string_view(line).substr(12, 36) : "");
      const bool comment = !line.empty() && line[0] == ';';
      keep = roster.find(name) != std::string::npos || comment;
      expected.records += comment ? 0 : 1;
      expected.dropped += keep ? 0 : 1;
    }
    if (keep) expected.copy += line + "\r\n";
    expected.purged |= !keep;
    if (line.find("[VERIF") != std::string::npos) records = true;
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 2) return 0;
  const std::size_t rosterLength = std::min<std::size_t>(input.size() - 2, static_cast<unsigned char>(input[0]) |
                                                                               static_cast<unsigned char>(input[1]) << 8);
  std::string names(input.substr(2, rosterLength));
  names += '\0';
  const std::string file(input.substr(2 + rosterLength));

  ClearFuzzRoot();
  WriteFuzzFile("QDR/QUINDARA.DAT", file);
  WriteFuzzFile("QDR/QUINDARA.BAK", "older backup");

  std::vector<std::string> lines;
  try {
    lines = LinesOf("C:\\QDR\\QUINDARA.DAT");
  } catch (const Failure& failure) {
    FUZZ_CHECK(failure.code == kIllegalFunctionCall);
    return 0;
  }
  const Expected expected = ExpectedCopy(lines, names);

  RunContext context;
  context.settings.dataFile = "C:\\QDR\\QUINDARA.DAT";
  context.roster = UserRoster(names);
  FilterOutcome outcome;
  try {
    outcome = FilterDataFile(context.progress, context.settings, context.roster);
  } catch (const Failure& failure) {
    FUZZ_CHECK(ReadFuzzFile("QDR/QUINDARA.DAT") == file);
    // The purge guard: most of the records, and more than 10 of them.
    if (expected.dropped > 10 && expected.dropped * 2 > expected.records) {
      FUZZ_CHECK(failure.code == kBadRecordLength && context.progress.currentSection == 1008);
      return 0;
    }
    // An empty data file: nothing to read.
    FUZZ_CHECK(failure.code == kInputPastEnd && lines.empty() && context.progress.currentSection == 1007);
    return 0;
  } catch (const RunEnded&) {
    FuzzFail("the present data file counted as missing");
  }
  FUZZ_CHECK(Purged(outcome) == expected.purged);
  // The filter leaves the copy open for the replacement: what it still
  // holds is written out first.
  WriteOutOpenFile(outcome.tempNumber);
  FUZZ_CHECK(ReadFuzzFile("QDR/QUINDARA.TMP") == expected.copy);
  FUZZ_CHECK(ReadFuzzFile("QDR/QUINDARA.DAT") == file);

  try {
    ReplaceDataFile(context.progress, context.settings, outcome);
  } catch (const Failure& failure) {
    FuzzFail("the replacement failed with code " + std::to_string(failure.code));
  }
  FUZZ_CHECK(!FuzzFileExists("QDR/QUINDARA.TMP"));
  if (expected.purged) {
    FUZZ_CHECK(ReadFuzzFile("QDR/QUINDARA.DAT") == expected.copy);
    FUZZ_CHECK(ReadFuzzFile("QDR/QUINDARA.BAK") == file);
  } else {
    FUZZ_CHECK(ReadFuzzFile("QDR/QUINDARA.DAT") == file);
    FUZZ_CHECK(ReadFuzzFile("QDR/QUINDARA.BAK") == "older backup");
  }
  return 0;
}
