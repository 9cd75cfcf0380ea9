// Each directory resolved once: the data file's directory when the run
// takes its lock, the log's at its first append. From then on the data
// file, the copy, the backup and the log are reached only through those
// open directories: a directory renamed, or replaced by a link, during the
// run cannot send a later operation elsewhere, and no path of them is
// turned into a host path again component by component.

#include <algorithm>
#include <vector>

#include "files/host_places.h"
#include "files/open_files.h"
#include "files/resolved_directories.h"
#include "host/host.h"

namespace {

void Forget(const ResolvedDirectory& directory) {
  Host().resolveDirectory(directory.hostDirectory, -1);
  RememberResolvedDirectory(directory.directoryPart, std::string());
  if (directory.owned) Host().close(directory.handle);
}

}  // namespace

void HoldResolvedDirectory(std::string_view canonical, const std::string& hostDirectory, int handle, bool owned) {
  const Bytes part = DirectoryPartOf(canonical);
  ForgetResolvedDirectory(part);
  Host().resolveDirectory(hostDirectory, handle);
  RememberResolvedDirectory(part, hostDirectory);
  RunFiles().resolved.push_back({part, hostDirectory, handle, owned});
}

void ForgetResolvedDirectory(std::string_view directoryPart) {
  std::vector<ResolvedDirectory>& resolved = RunFiles().resolved;
  const auto found = std::find_if(resolved.begin(), resolved.end(),
                                  [&](const ResolvedDirectory& d) { return d.directoryPart == directoryPart; });
  if (found == resolved.end()) return;
  Forget(*found);
  resolved.erase(found);
}

void ForgetResolvedHandle(int handle) {
  std::vector<ResolvedDirectory>& resolved = RunFiles().resolved;
  const auto found =
      std::find_if(resolved.begin(), resolved.end(), [&](const ResolvedDirectory& d) { return d.handle == handle; });
  if (found == resolved.end()) return;
  Forget(*found);
  resolved.erase(found);
}

void ResolveDirectoryOnce(std::string_view canonical) {
  const Bytes directoryPart = DirectoryPartOf(canonical);
  if (!ResolvedHostDirectory(directoryPart).empty()) return;
  // The directory alone is looked for: the file's own name is the
  // opening's to find.
  const HostLocation where = LocateToAct(directoryPart);
  // A directory that is not there is no place to hold: the operation itself
  // says what is missing.
  if (where.directoryMissing) return;
  const int handle = Host().open(where.hostDirectory.c_str(), kOpenPlaceOnly | kOpenDirectory, 0);
  if (handle < 0) return;
  HoldResolvedDirectory(canonical, where.hostDirectory, handle, true);
}

void ForgetResolvedDirectories() {
  for (const ResolvedDirectory& directory : RunFiles().resolved) Forget(directory);
  RunFiles().resolved.clear();
}

void HoldLockedDirectory(std::string_view canonical, const std::string& hostDirectory, int handle) {
  RunFiles().lockHandle = handle;
  HoldResolvedDirectory(canonical, hostDirectory, handle, false);
}

void ReleaseDirectoryLock() {
  if (RunFiles().lockHandle < 0) return;
  ForgetResolvedHandle(RunFiles().lockHandle);
  Host().close(RunFiles().lockHandle);
  RunFiles().lockHandle = -1;
}
