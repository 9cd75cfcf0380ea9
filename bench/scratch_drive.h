// Drive C: of a microbenchmark: a fresh scratch directory, mapped while the
// value lives and removed with everything the benchmark left in it.
#pragma once

#include <filesystem>

#include "dosnames/dosnames.h"
#include "files/files.h"

struct ScratchDriveC {
  std::filesystem::path root;
  // What the file services and the DOS names work on while the value lives.
  FileServicesState files;
  DosNamesState names;
  ScratchDriveC();
  ~ScratchDriveC();
  ScratchDriveC(const ScratchDriveC&) = delete;
  ScratchDriveC& operator=(const ScratchDriveC&) = delete;
};
