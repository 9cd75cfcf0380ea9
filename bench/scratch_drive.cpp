/*
 * Installs the object's own file and DOS name states, maps C: to a new temporary directory, and
 * detaches everything in the destructor.
 */
#include "dosnames/dosnames.h"
#include "scratch_drive.h"

#include <random>
#include <stdexcept>
#include <string>

#include "files/files.h"
#include "files/open_files.h"
#include "files/resolved_directories.h"
#include "host/host.h"

ScratchDriveC::ScratchDriveC() {
  root = std::filesystem::temp_directory_path() / ("purvek-microbench-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(root);
  UseFileServicesState(&files);
  UseDosNamesState(&names);
  std::string message;
  if (!LoadDriveMap("C=" + root.string(), &message)) throw std::runtime_error(message);
}

ScratchDriveC::~ScratchDriveC() {
  // The directories resolved meanwhile are forgotten by the host too.
  ReleaseDirectoryLock();
  ForgetResolvedDirectories();
  UseFileServicesState(nullptr);
  UseDosNamesState(nullptr);
  // Drops hooks such as a call counter's, whose captured object is already destroyed here.
  Host() = RealHost();
  // With an error code, a failed removal doesn't throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}
