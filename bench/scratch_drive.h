// Drive C: of a microbenchmark: a fresh scratch directory, mapped while the
// value lives and removed with everything the benchmark left in it.
#pragma once

#include <filesystem>

struct ScratchDriveC {
  std::filesystem::path root;
  ScratchDriveC();
  ~ScratchDriveC();
  ScratchDriveC(const ScratchDriveC&) = delete;
  ScratchDriveC& operator=(const ScratchDriveC&) = delete;
};
