// What a failing file operation adds to its failure: what it did and to
// which file, the file's place on the host at that moment, and why it was
// refused. Only a failure pays for this: an operation that succeeds keeps
// no record of itself.
#include <cerrno>

#include <vector>

#include "base/failure.h"
#include "dosnames/dosnames.h"
#include "files/open_files.h"
#include "files/operation_words.h"
#include "host/host.h"

namespace {

// What the path rules and the openings say when a directory of a path is
// missing.
constexpr std::string_view kNoDirectoryReason = "a directory of the path does not exist";

std::size_t HostSegments(std::string_view hostPath) {
  std::size_t segments = 0;
  for (std::size_t at = 0; at < hostPath.size(); ++at) {
    if (hostPath[at] != '/' && (at == 0 || hostPath[at - 1] == '/')) ++segments;
  }
  return segments;
}

// Where a directory of the path is missing, the lookup stops at the first
// one: its host path, and the rest of the DOS path's components as written
// after it, make the file's own host path.
void PlaceUnderMissingDirectory(const HostLocation& location, std::string_view canonical, FailurePlace& place) {
  const PathParts parts = SplitCanonical(canonical);
  std::vector<std::string_view> named;
  for (const std::string& component : parts.components) {
    if (!component.empty()) named.push_back(component);
  }
  const std::size_t looked = HostSegments(location.hostPath) - HostSegments(DriveRoot(parts.drive));
  place.hostPath = location.hostPath;
  if (looked >= named.size() && !parts.components.empty() && !parts.components.back().empty()) {
    // Only the file's own directory could not be read.
    place.missingDirectory = location.hostDirectory;
    return;
  }
  place.missingDirectory = location.hostPath;
  for (std::size_t i = looked; i < named.size(); ++i) {
    place.hostPath += '/';
    place.hostPath += named[i];
  }
}

// A reason that a missing directory explains names that directory.
void NameMissingDirectory(Failure& failure) {
  FailureContext& context = failure.context;
  if (context.file.missingDirectory.empty()) return;
  if (failure.code == kPathNotFound || context.hostError == ENOENT || context.reason == kNoDirectoryReason) {
    context.reason = "no directory " + context.file.missingDirectory;
    context.hostError = 0;
  }
}

}  // namespace

Bytes DosPathOf(std::string_view path) {
  try {
    return CanonicalPath(path);
  } catch (const Failure&) {
    return Bytes(path);
  }
}

FailurePlace PlaceOfFile(std::string_view dosPath) {
  FailurePlace place;
  place.dosPath = dosPath;
  if (dosPath.empty()) return place;
  try {
    const Bytes canonical = CanonicalPath(dosPath);
    place.dosPath = canonical;
    const HostLocation location = LocateOnHost(canonical);
    if (location.directoryMissing) {
      PlaceUnderMissingDirectory(location, canonical, place);
    } else {
      place.hostPath = location.hostPath;
    }
  } catch (const Failure&) {
    // A path that maps to no host path has none to show.
  }
  return place;
}

std::string_view WhatStandsAt(std::string_view dosPath) {
  try {
    const HostLocation location = LocateOnHost(CanonicalPath(dosPath));
    if (!location.exists) return {};
    FileFacts info = location.info;
    if (info.kind == FileKind::SymbolicLink && Host().stat(location.hostPath.c_str(), &info) != 0) return {};
    if (info.kind == FileKind::Directory) return "a directory";
    if (info.kind == FileKind::Fifo) return "a FIFO";
    if (info.kind == FileKind::CharacterDevice || info.kind == FileKind::BlockDevice) return "a device";
    if (info.kind == FileKind::Socket) return "a socket";
  } catch (const Failure&) {
    // A path that maps to no host path has nothing standing there.
  }
  return {};
}

void DescribeFailure(Failure& failure, std::string_view words, std::string_view path, std::string_view newPath) {
  FailureContext& context = failure.context;
  // Memory that ran out is no file's doing, and telling more would need
  // memory; an operation inside this one has told its own.
  if (failure.code == kOutOfStringSpace || !context.words.empty()) return;
  context.words = words;
  // A step that acted on another file than the operation's path (one of a
  // pattern's files) named it.
  context.file = PlaceOfFile(context.file.dosPath.empty() ? path : std::string_view(context.file.dosPath));
  if (!newPath.empty() && context.newName.dosPath.empty()) context.newName = PlaceOfFile(newPath);
  NameMissingDirectory(failure);
}

void DescribeFailureOn(Failure& failure, std::string_view words, int number) {
  const OpenFileEntry* entry = FindOpenFile(number);
  DescribeFailure(failure, words, entry ? std::string_view(entry->path) : std::string_view());
}
