// Test fixtures: a scratch directory tree on the real file system, removed
// again at the end of the test, and a guard that puts the real host calls
// back after a test has replaced some.
#pragma once

#include <string>
#include <string_view>

struct TempTree {
  std::string root;  // absolute host path, no trailing "/"
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  // Host path of a file below the root ("BBS/USER.BBS").
  std::string Path(std::string_view relative) const;
  // Creates the directories leading to it, then writes the bytes.
  void Write(std::string_view relative, std::string_view bytes) const;
  void MakeDirectory(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
};

std::string ReadHostFile(const std::string& hostPath);
bool HostFileExists(const std::string& hostPath);

// Restores the real host table when it goes out of scope.
struct HostGuard {
  HostGuard();
  ~HostGuard();
  HostGuard(const HostGuard&) = delete;
  HostGuard& operator=(const HostGuard&) = delete;
};
