// The "Program Error" lines of a run, and the record the tests
// keep of every one they meet, so that the README's troubleshooting table can
// be checked against what the program really shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The environment variable that names the record file; the test runner sets
// it for the tests that run the program.
inline constexpr const char* kProgramErrorRecordVariable = "PURVEK_PROGRAM_ERROR_RECORD";

// The report texts ("5900:1004") of every "Program Error 5900:1004" in
// `text`, in order: two digits, "00:", four digits, as the trap writes them.
std::vector<std::string> ProgramErrorPairs(std::string_view text);

// Appends each report text found in `text` to the record file, one a line,
// when the variable names one; nothing otherwise.
void RecordProgramErrors(std::string_view text);
