// The one failure type of the system. A failing file, string or console
// operation throws a Failure carrying its code and what is known of it; nothing
// after the failing step runs. The error trap of the run catches it, prints
// the code, and tells the person who started the run what happened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every failure code: its name, its number, and what it means where neither
// the host nor the system gives a reason of its own. The one table of them.
//  5  an argument out of range: a byte string that would pass 32,767 bytes,
//     a cursor or colour outside the screen, a rename refused for no named
//     reason
// 14  memory for strings exhausted
// 52  an empty path, a file number out of range or not open
// 54  an operation the file's mode does not allow
// 63  a negative offset, a position that cannot be set
// 68  a drive missing, no screen
// 70  a write-protected medium; a sharing or lock conflict
#define PURVEK_FAILURE_CODES(CODE)                               \
  CODE(kIllegalFunctionCall, 5, "an illegal function call")      \
  CODE(kOutOfStringSpace, 14, "memory for text ran out")         \
  CODE(kBadFileNumber, 52, "a bad file number")                  \
  CODE(kFileNotFound, 53, "not found")                           \
  CODE(kBadFileMode, 54, "not allowed in the file's mode")       \
  CODE(kFileAlreadyOpen, 55, "it is open already")               \
  CODE(kFileAlreadyExists, 58, "a file of that name exists")     \
  CODE(kBadRecordLength, 59, "a bad record length")              \
  CODE(kDiskFull, 61, "the disk is full")                        \
  CODE(kInputPastEnd, 62, "input past its end")                  \
  CODE(kBadRecordNumber, 63, "the position cannot be set")       \
  CODE(kBadFileName, 64, "a bad file name")                      \
  CODE(kTooManyFiles, 67, "too many files")                      \
  CODE(kDeviceUnavailable, 68, "the device is unavailable")      \
  CODE(kConflictOrProtected, 70, "permission denied")            \
  CODE(kDiskNotReady, 71, "the disk is not ready")               \
  CODE(kRenameAcrossDisks, 74, "a rename across disks")          \
  CODE(kPathAccessError, 75, "access denied")                    \
  CODE(kPathNotFound, 76, "path not found")

enum FailureCode : int {
#define PURVEK_CODE_NAME(name, number, meaning) name = (number),
  PURVEK_FAILURE_CODES(PURVEK_CODE_NAME)
#undef PURVEK_CODE_NAME
};

// What the table says a code means; empty for a code it does not hold.
std::string_view FailureMeaning(int code);

// The code the unrecoverable end shows for an internal failure of the system
// itself (an exception that is no Failure): above 255, so that no failure
// code can be taken for it.
constexpr int kInternalFailure = 0x1000;

// A file that a failure is about: its DOS path and the host path that path
// mapped to when the failure happened.
struct FailurePlace {
  std::string dosPath;           // canonical where it could be made; empty: no file
  std::string hostPath;          // empty: the path maps to none
  std::string missingDirectory;  // the first directory of the path that is missing, if one is
};

// What is known of a failure, gathered on its way from the step that failed
// to the trap: the file operation adds what it did and to which file, the
// phase what the file is to the run or what the failure means to it. The
// end of the run only puts it into words.
struct FailureContext {
  // What happened, with "{role}", "{file}", "{new}" and "{reason}" standing
  // for the role, the file's place, the new name's place and the reason.
  // Empty: the reason alone tells it (or, without one, the code's meaning).
  std::string words;
  FailurePlace file;
  FailurePlace newName;  // the new name of a rename or a link; where a change is kept
  int hostError = 0;     // the host's errno for the refusal, or 0
  std::string reason;    // or the system's own reason; empty: none
  // What the file is to the run ("the user file"); empty: "the file".
  std::string_view role;
};

struct Failure {
  int code;
  FailureContext context;
  // Where the failure was raised, for the "at address" of the unrecoverable end.
  std::uint_least32_t line;
  const char* file;
};

// The default arguments record the place of the call.
[[noreturn]] void Raise(int code, FailureContext context = {}, const char* file = __builtin_FILE(),
                        int line = __builtin_LINE());

// The usual contexts of a raise: the host's refusal, the system's own reason,
// the whole account of the failure.
FailureContext HostRefused(int error);
FailureContext Because(std::string reason);
FailureContext InWords(std::string words);

// A place in the program's code as two 16-bit words: a hash of the source
// file's name and the line number.
void FailureAddress(const Failure& failure, unsigned* segment, unsigned* offset);
