// The text line reader over arbitrary bytes. Every line it gives must be a
// piece of the file: no NUL, no CR and no LF, and the lines together are the
// file's data (all of it but the run of 0x1A that ends the file) with
// nothing but NULs and line terminators left out; and they are exactly the
// lines of the reading rules. Read as the configuration file is, a byte-order mark at
// the very start is left out first.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "base/bytes.h"
#include "base/failure.h"
#include "files/files.h"

namespace {

// The lines, joined, must be the data with some CR and LF bytes taken out.
bool OnlyTerminatorsLeftOut(std::string_view data, const std::string& joined) {
  std::size_t at = 0;
  for (char c : data) {
    if (at < joined.size() && joined[at] == c) {
      ++at;
    } else if (c != '\r' && c != '\n') {
      return false;
    }
  }
  return at == joined.size();
}

// Otherwise an odd first byte puts the rest of the input across the boundary of the
// reader's 64 KB blocks, behind ordinary lines: a CR or LF at the end of one
// block and its partner at the start of the next must still make one
// terminator.
std::string Arranged(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (size == 0 || (data[0] & 1) == 0) return input;
  const std::size_t boundary = 64 * 1024;
  const std::size_t start = boundary - 1 - (data[0] >> 1);
  std::string bytes;
  while (bytes.size() < start) bytes += "lines before the block boundary, one after the other\r\n";
  bytes.resize(start);
  return bytes + input.substr(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An input whose last byte is odd is read as the configuration file is,
  // from its first byte: a byte-order mark at its very start is skipped.
  const bool markSkipped = size > 0 && (data[size - 1] & 1) != 0;
  const std::string written =
      markSkipped ? std::string(reinterpret_cast<const char*>(data), size) : Arranged(data, size);
  const std::string bytes = markSkipped && written.rfind("\xEF\xBB\xBF", 0) == 0 ? written.substr(3) : written;
  ClearFuzzRoot();
  WriteFuzzFile("IN.TXT", written);

  std::vector<std::string> lines;
  int code = 0;
  try {
    const int number = FreeFileNumber();
    OpenFile("C:\\IN.TXT", number, FileMode::TextRead);
    if (markSkipped) SkipByteOrderMark(number);
    while (!AtFileEnd(number)) lines.push_back(ReadTextLine(number));
    // Past the end, reading fails with 62 and nothing else.
    try {
      ReadTextLine(number);
      FuzzFail("a line read past the end");
    } catch (const Failure& failure) {
      FUZZ_CHECK(failure.code == kInputPastEnd);
    }
    CloseFile(number);
  } catch (const Failure& failure) {
    code = failure.code;
  }

  const std::string_view beforeEnd = std::string_view(bytes).substr(0, ReferenceDataEnd(bytes));
  std::string cleaned;
  for (char c : beforeEnd) {
    if (c != '\0') cleaned += c;
  }
  if (code != 0) {
    // Only a line longer than the longest text can stop the reading.
    FUZZ_CHECK(code == kIllegalFunctionCall && cleaned.size() > kLongestText);
    return 0;
  }
  std::string joined;
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.size() <= kLongestText);
    FUZZ_CHECK(line.find('\0') == std::string::npos);
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    joined += line;
  }
  FUZZ_CHECK(OnlyTerminatorsLeftOut(cleaned, joined));
  // A file of NUL bytes alone still holds one (empty) line.
  FUZZ_CHECK(lines.empty() == beforeEnd.empty());
  FUZZ_CHECK(lines == ReferenceTextLines(bytes));
  return 0;
}
