// The configuration parser over arbitrary lines (the input split at LF
// bytes; each piece may hold any other byte). Whatever the lines, the
// settings keep their shape: paths folded to upper case, the log file and
// the cut part of the data file at most 60 bytes and not ending in a blank,
// the data file ending in "\QUINDARA.DAT", the user file in "USER.BBS".
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "fuzz_support.h"
#include "base/failure.h"

namespace {

constexpr std::string_view kDataName = "\\QUINDARA.DAT";

bool HasLowerCase(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

void CheckCutPath(std::string_view cut) {
  FUZZ_CHECK(cut.size() <= 60);
  FUZZ_CHECK(cut.empty() || cut.back() != ' ');
  FUZZ_CHECK(!HasLowerCase(cut));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ConfigReader reader;
  RunSettings settings;
  bool fdSeen = false;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    const LogStyle before = settings.logStyle;
    const RunSettings old = settings;
    const ConfigReader oldReader = reader;
    try {
      ApplyConfigLine(reader, line, settings);
    } catch (const Failure& failure) {
      // Only the user file path is not cut: a value near the longest text
      // can pass it when "USER.BBS" is added.
      FUZZ_CHECK(failure.code == kIllegalFunctionCall && line.size() > 32000);
    }
    // There is no way back to Standard.
    if (before == LogStyle::TimeOnly) FUZZ_CHECK(settings.logStyle == LogStyle::TimeOnly);
    if (settings.logStyle == LogStyle::TimeOnly && before == LogStyle::Standard) fdSeen = true;
    CheckCutPath(settings.logFile);
    if (!settings.dataFile.empty()) {
      FUZZ_CHECK(settings.dataFile.ends_with(kDataName));
      CheckCutPath(std::string_view(settings.dataFile).substr(0, settings.dataFile.size() - kDataName.size()));
    }
    if (!settings.userFile.empty()) {
      FUZZ_CHECK(settings.userFile.ends_with("USER.BBS"));
      FUZZ_CHECK(!HasLowerCase(settings.userFile));
    }
    // Lines of 3 bytes or fewer and comments change nothing at all.
    if (line.size() <= 3 || line.front() == ';') {
      FUZZ_CHECK(old.logFile == settings.logFile && old.dataFile == settings.dataFile &&
                 old.userFile == settings.userFile && old.logStyle == settings.logStyle);
      FUZZ_CHECK(oldReader.keyword == reader.keyword && oldReader.value == reader.value);
    }
    start = end + 1;
  }
  FUZZ_CHECK(fdSeen == (settings.logStyle == LogStyle::TimeOnly));
  return 0;
}
