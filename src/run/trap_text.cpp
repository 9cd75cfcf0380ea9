// The texts of the error trap.
#include <string>

#include "run/trap.h"

namespace {

// The codes that have a message of their own on the unrecoverable path.
bool HasOwnMessage(int code) {
  static constexpr int kCodes[] = {2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24,
                                   25, 27, 40, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61, 62,
                                   63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 80};
  for (int known : kCodes) {
    if (known == code) return true;
  }
  return false;
}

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

std::string AbandonedPurgeLine(std::string_view report) {
  return "Purge abandoned: " + std::string(report) + "; QUINDARA.DAT left as it was";
}

std::string UnrecoverableMessage(int code, int section, unsigned segment, unsigned offset) {
  std::string message;
  if (code > 255) {
    message = "Internal error";
  } else if (HasOwnMessage(code)) {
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

