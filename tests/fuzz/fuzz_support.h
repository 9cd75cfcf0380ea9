// What every fuzz target shares: one scratch directory per process, mapped
// as drive C:, a console whose output goes nowhere, and the text line rules
// written out once more, plainly, to compare the file services against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The scratch directory (host path), created and mapped as C: on first use;
// standard output and error are swallowed from then on. The directory is
// removed when the process ends.
const std::string& FuzzRoot();
// Writes bytes to a file below the scratch directory, creating its folders.
void WriteFuzzFile(std::string_view relative, std::string_view bytes);
std::string ReadFuzzFile(std::string_view relative);
bool FuzzFileExists(std::string_view relative);
// Removes every entry below the scratch directory and forgets open files.
void ClearFuzzRoot();

// Reports a broken invariant with the input that broke it, then aborts so
// that libFuzzer saves the input.
[[noreturn]] void FuzzFail(std::string_view what);
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) FuzzFail(#condition); \
  } while (0)

// The lines a text file yields, by the reading rules: a CR ends a line and
// takes an LF right after it along, an LF ends a line and takes a CR right
// after it along; NUL bytes are dropped (one between the two bytes of a line
// end makes them two line ends); the data ends where the run of 0x1A bytes
// that ends the file begins, and any other 0x1A is a byte of its line.
std::vector<std::string> ReferenceTextLines(std::string_view bytes);
// Where that run begins: the size of the data.
std::size_t ReferenceDataEnd(std::string_view bytes);
