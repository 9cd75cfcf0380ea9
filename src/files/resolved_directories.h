// Directories resolved once: the data file's directory held by the run
// lock, the log's opened at its first append. Later operations reach the
// files in them through those handles (see HostCalls::resolveDirectory).
#pragma once

#include <string>
#include <string_view>

// The directory of the canonical path, reached from now on through handle
// (see HostCalls::resolveDirectory); owned: the handle is closed when the
// directory is forgotten.
void HoldResolvedDirectory(std::string_view canonical, const std::string& hostDirectory, int handle, bool owned);
// Opens and holds the directory of the canonical path, unless one is held
// for it already; a directory that cannot be opened is left to the path.
void ResolveDirectoryOnce(std::string_view canonical);
void ForgetResolvedDirectory(std::string_view directoryPart);
void ForgetResolvedHandle(int handle);
void ForgetResolvedDirectories();
// The directory the run lock is held on: its handle stays open as long as
// the lock is held, and the directory is reached through it as a resolved
// one (a lock taken again lets go of the one before).
void HoldLockedDirectory(std::string_view canonical, const std::string& hostDirectory, int handle);
// Lets go of that lock (a run ends with it held; a test that starts again
// lets go of the one it took before).
void ReleaseDirectoryLock();
