// What a failing file operation tells: the words of each operation, and
// DuringOperation, which describes a failure that leaves an operation with
// those words, the file and its place on the host.
#pragma once

#include <string_view>
#include <utility>

#include "base/failure.h"

// The words of each file operation's failure, for the end of the run to
// fill in.
inline constexpr std::string_view kSearchWords = "cannot look for {role} {file}: {reason}";
inline constexpr std::string_view kOpenWords = "cannot open {role} {file}: {reason}";
inline constexpr std::string_view kCreateWords = "cannot create {role} {file}: {reason}";
inline constexpr std::string_view kReadWords = "cannot read {role} {file}: {reason}";
inline constexpr std::string_view kWriteWords = "cannot write {role} {file}: {reason}";
inline constexpr std::string_view kCloseWords = "cannot write out and close {role} {file}: {reason}";
inline constexpr std::string_view kDeleteWords = "cannot delete {role} {file}: {reason}";
inline constexpr std::string_view kRenameWords = "cannot rename {role} {file} to {new}: {reason}";
inline constexpr std::string_view kLinkWords = "cannot link {role} {file} to {new}: {reason}";
inline constexpr std::string_view kFlushWords = "cannot flush {role} {file}: {reason}";
inline constexpr std::string_view kFlushDirectoryWords = "cannot flush the directory of {role} {file}: {reason}";
inline constexpr std::string_view kLimitAccessWords = "cannot set the permissions of {role} {file}: {reason}";
inline constexpr std::string_view kTraitsWords =
    "cannot give the data file's owner and permissions to {role} {file}: {reason}";
inline constexpr std::string_view kLookWords = "cannot look at {role} {file}: {reason}";
inline constexpr std::string_view kLookAgainWords = "cannot look again at {role} {file}: {reason}";
inline constexpr std::string_view kLockDirectoryWords = "cannot lock the directory of {role} {file}: {reason}";
inline constexpr std::string_view kOwnershipWords = "cannot keep the owner and group of {role} {file}: {reason}";

// Adds to a failure that leaves a file operation what the operation did
// (its words) and to which file: path, or the file a step of it named
// itself (context.file.dosPath), and newPath as the new name; each with its
// place on the host now. A failure that an operation inside this one has
// described already keeps its words.
void DescribeFailure(Failure& failure, std::string_view words, std::string_view path,
                     std::string_view newPath = {});
// The same for the open file `number`, when it is still open.
void DescribeFailureOn(Failure& failure, std::string_view words, int number);

// Runs a file operation's steps; a failure among them leaves described
// (by describe, which is given it).
template <class Describe, class Steps>
decltype(auto) DescribingFailures(Describe&& describe, Steps&& steps) {
  try {
    return steps();
  } catch (Failure& failure) {
    describe(failure);
    throw;
  }
}
// An operation on path, on two names (a rename, a link), on an open file.
template <class Steps>
decltype(auto) DuringOperationOfTwo(std::string_view words, std::string_view path, std::string_view newPath,
                                    Steps&& steps) {
  return DescribingFailures([&](Failure& failure) { DescribeFailure(failure, words, path, newPath); }, steps);
}
template <class Steps>
decltype(auto) DuringOperation(std::string_view words, std::string_view path, Steps&& steps) {
  return DuringOperationOfTwo(words, path, {}, steps);
}
template <class Steps>
decltype(auto) DuringOperationOn(std::string_view words, int number, Steps&& steps) {
  return DescribingFailures([&](Failure& failure) { DescribeFailureOn(failure, words, number); }, steps);
}
// A failure on a file that the step names, for a step whose file is not
// the operation's own, or whose entry is gone by the time it raises.
[[noreturn]] inline void RaiseOnFile(int code, FailureContext context, std::string_view path,
                                     const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  context.file.dosPath = path;
  Raise(code, std::move(context), file, line);
}
