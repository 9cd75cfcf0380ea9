// The user file scan over arbitrary bytes. The roster is exactly the name
// entries the record layout gives (the 240-byte first read, the record
// length from byte 161, each record's name up to and including its NUL), it
// never exceeds 32,767 bytes, and the only ends are the bad record length
// (59: no record length, a file that is no whole number of records, or no
// entry with a byte before its NUL) and the roster growing too long (5).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "base/bytes.h"
#include "base/failure.h"
#include "roster/roster.h"
#include "run/run.h"

namespace {

struct Expected {
  int code = 0;
  int section = 0;
  std::string names;
};

// The record walk written out plainly.
Expected ExpectedRoster(std::string_view file) {
  Expected expected;
  const std::size_t length = file.size() > 161 ? static_cast<unsigned char>(file[161]) * std::size_t{20} : 0;
  if (length == 0 || file.size() % length != 0) {
    expected.code = kBadRecordLength;
    expected.section = 1004;
    return expected;
  }
  bool named = false;
  for (std::size_t offset = 0;; offset += length) {
    std::string record(length, '\0');
    const std::size_t delivered = offset < file.size() ? std::min(length, file.size() - offset) : 0;
    std::copy_n(file.data() + std::min(offset, file.size()), delivered, record.begin());
    const std::size_t nul = record.find('\0');
    if (nul != std::string::npos) expected.names += record.substr(0, nul + 1);
    named |= nul != std::string::npos && nul > 0;
    if (expected.names.size() > kLongestText) {
      expected.code = kIllegalFunctionCall;
      expected.section = 1005;
      return expected;
    }
    if (delivered < length) break;
  }
  if (!named) {
    expected.code = kBadRecordLength;
    expected.section = 1005;
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  ClearFuzzRoot();
  WriteFuzzFile("BBS/USER.BBS", file);
  const Expected expected = ExpectedRoster(file);

  RunContext context;
  context.settings.userFile = "C:\\BBS\\USER.BBS";
  int code = 0;
  UserRoster roster;
  try {
    roster = ScanUserFile(context.progress, context.settings);
  } catch (const Failure& failure) {
    code = failure.code;
  } catch (const RunEnded&) {
    FuzzFail("the present user file counted as missing");
  }
  FUZZ_CHECK(code == expected.code);
  if (code != 0) {
    FUZZ_CHECK(context.progress.currentSection == expected.section);
    return 0;
  }
  FUZZ_CHECK(roster.Names().size() <= kLongestText);
  FUZZ_CHECK(roster.Names() == expected.names);
  // Every entry of the roster is found in it.
  std::size_t start = 0;
  while (start < roster.Names().size()) {
    const std::size_t nul = roster.Names().find('\0', start);
    FUZZ_CHECK(nul != std::string::npos);
    FUZZ_CHECK(RosterContains(roster, std::string_view(roster.Names()).substr(start, nul - start)));
    start = nul + 1;
  }
  return 0;
}
