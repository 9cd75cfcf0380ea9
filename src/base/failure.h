// The one failure type of the system. A failing file, string or console
// operation throws a Failure carrying its code; nothing after the failing
// step runs. The error trap of the run catches it and prints the code.
#pragma once

#include <cstdint>

// Failure codes, named after the conditions that raise them.
enum FailureCode : int {
  // An argument out of range: a byte string that would pass 32,767 bytes, a
  // cursor or colour outside the screen, a rename refused for no named reason.
  kIllegalFunctionCall = 5,
  kOutOfStringSpace = 14,   // memory for strings exhausted
  kBadFileNumber = 52,      // empty path, file number out of range or not open
  kFileNotFound = 53,
  kBadFileMode = 54,        // operation not allowed in the file's mode
  kFileAlreadyOpen = 55,
  kFileAlreadyExists = 58,
  kBadRecordLength = 59,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,    // negative offset, position cannot be set
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,  // drive missing, no screen
  kPermissionDenied = 70,   // write-protected medium; sharing or lock conflict
  kDiskNotReady = 71,
  kRenameAcrossDisks = 74,
  kPathAccessError = 75,
  kPathNotFound = 76,
};

// The code the unrecoverable end shows for an internal failure of the system
// itself (an exception that is no Failure): above 255, so that no failure
// code can be taken for it.
constexpr int kInternalFailure = 0x1000;

struct Failure {
  int code;
  // Where the failure was raised, for the "at address" of the unrecoverable end.
  std::uint_least32_t line;
  const char* file;
};

// The default arguments record the place of the call.
[[noreturn]] void Raise(int code, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// A place in the program's code as two 16-bit words: a hash of the source
// file's name and the line number.
void FailureAddress(const Failure& failure, unsigned* segment, unsigned* offset);
