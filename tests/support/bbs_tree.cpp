/*
 * Lays out a small BBS tree on disk as a BbsFixture describes it, so that a test can leave out a
 * file or choose its records. WriteBbsTree makes both directories first, then writes each wanted
 * file in one piece. User records are joined without separators, while configuration and data
 * lines get their line ends from CrLfLines.
 */
#include "support/bbs_tree.h"

#include <algorithm>

namespace {

constexpr std::size_t kUserRecordLength = 240;
constexpr std::size_t kUserNameField = 36;
constexpr std::size_t kRecordSizeOffset = 161;

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Padded(std::string_view text, std::size_t width) {
  std::string result(text);
  // Text longer than the width is kept whole and moves the fields after it to the right; "V1001"
  // gets 7 blanks to reach 12.
  if (result.size() < width) result.append(width - result.size(), ' ');
  return result;
}

}  // namespace

std::string UserRecord(std::string_view name) {
  std::string record(kUserRecordLength, '\0');
  // Both lengths are cut alike, to 36 for a 40-byte name, so the replacement leaves the record at
  // 240 bytes.
  record.replace(0, std::min(name.size(), kUserNameField), name.substr(0, kUserNameField));
  record[kRecordSizeOffset] = static_cast<char>(kUserRecordLength / 20);
  return record;
}

std::string DataRecord(std::string_view first, std::string_view name, std::string_view rest) {
  return Padded(first, 12) + Padded(name, 36) + std::string(rest);
}

std::vector<std::string> DataRecords(const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < names.size(); ++i) {
    lines.push_back(DataRecord("V" + std::to_string(1001 + i), names[i], "555-0100"));
  }
  return lines;
}

void WriteBbsTree(const TempTree& tree, const BbsFixture& fixture) {
  tree.MakeDirectory("BBS");
  tree.MakeDirectory(kBbsConfigFolder);
  const std::string folder(kBbsConfigFolder);
  if (fixture.config) {
    tree.Write(folder + "/QUINDARA.CFG",
               CrLfLines({"; test BBS", "BBSLOGFILE C:\\BBS.LOG", "QDRLOG C:\\QDR",
                          "LASTUSER C:\\BBS\\LASTUSER.BBS"}));
  }
  if (fixture.userFile) {
    std::string users;
    for (const std::string& name : fixture.users) users += UserRecord(name);
    tree.Write("BBS/USER.BBS", users);
  }
  if (fixture.dataFile) {
    std::vector<std::string> lines = {"; QuinDara verification data", "Version 3.1", "[VERIFIED]"};
    lines.insert(lines.end(), fixture.dataLines.begin(), fixture.dataLines.end());
    tree.Write(folder + "/QUINDARA.DAT", CrLfLines(lines));
  }
}
