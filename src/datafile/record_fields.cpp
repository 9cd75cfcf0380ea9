#include "datafile/datafile.h"

#include "base/bytes.h"

namespace {
// The name column of a record line: columns 13 to 48.
constexpr std::size_t kNameStart = 12;
constexpr std::size_t kNameWidth = 36;
}  // namespace

// Only the file-name part is looked at, so a dot in a directory name
// (D:\BBS.2\QDR\QUINDARA.DAT) never moves the temporary or backup file out of
// the data file's directory. A name without a dot gives the whole path.
Bytes FirstDotStem(std::string_view path) {
  const std::size_t lastBackslash = path.rfind('\\');
  const std::size_t nameStart = lastBackslash == std::string_view::npos ? 0 : lastBackslash + 1;
  const std::size_t dot = path.find('.', nameStart);
  if (dot == std::string_view::npos) return Bytes(path);
  return Bytes(path.substr(0, dot + 1));
}

// Trailing blanks go first, then leading ones; tabs and every other byte stay
// part of the name.
std::string_view RecordUserName(std::string_view line) {
  if (line.size() <= kNameStart) return {};
  return TrimBlanks(line.substr(kNameStart, kNameWidth));
}

std::string_view RecordFirstField(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {};
  return line.substr(0, blank + 1);
}
