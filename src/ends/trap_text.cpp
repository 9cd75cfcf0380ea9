// The texts of the error trap and the unrecoverable end. A code the system
// raises has a message of its own there; any other is unprintable.
#include <string>

#include "base/failure.h"
#include "ends/ends.h"

namespace {

// The code written with a "0" in front, of which the last two characters
// are used: 5 gives "05", 123 gives "23". Codes are never negative.
std::string LastTwoDigits(int code) {
  const int lastTwo = code % 100;
  return {static_cast<char>('0' + lastTwo / 10), static_cast<char>('0' + lastTwo % 10)};
}

std::string FourHex(unsigned value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kHex[value & 0xF];
    value >>= 4;
  }
  return text;
}

}  // namespace

std::string ProgramErrorReport(int code, int section) {
  return LastTwoDigits(code) + "00:" + std::to_string(section);
}

std::string AbandonedPurgeLine(std::string_view report, bool restore) {
  return (restore ? "Restore abandoned: " : "Purge abandoned: ") + std::string(report) +
         "; QUINDARA.DAT left as it was";
}

std::string UnrecoverableMessage(int code, int section, unsigned segment, unsigned offset) {
  std::string message;
  if (code > 255) {
    message = "Internal error";
  } else if (!FailureMeaning(code).empty()) {
    message = "Error " + LastTwoDigits(code) + " occurred";
  } else {
    message = "Unprintable error";
  }
  return "\r\n" + message + " in " + "line " + std::to_string(section) + " of " + "module " +
         "PURVEKP " + " at address " + FailureAddressText(segment, offset) + "\r\n";
}

std::string FailureAddressText(unsigned segment, unsigned offset) {
  return FourHex(segment) + ":" + FourHex(offset);
}

