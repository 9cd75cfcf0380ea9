#include "support/run_state.h"

#include "dosnames/dosnames.h"
#include "dosnames/dosnames_internal.h"
#include "files/files.h"
#include "files/open_files.h"
#include "files/resolved_directories.h"
#include "host/host.h"

namespace {

// The file services and DOS names of a test that makes no run of its own.
struct StandingState {
  FileServicesState files;
  DosNamesState names;
  StandingState() {
    UseFileServicesState(&files);
    UseDosNamesState(&names);
  }
};
StandingState standing;

}  // namespace

void ResetFileServices() {
  for (auto& entry : RunFiles().open) entry.reset();
  DosNamesState& names = RunNames();
  names.foundSpellings.clear();
  names.answered = {};
  names.fatDevices.clear();
  ReleaseDirectoryLock();
  ForgetResolvedDirectories();
}

void ResetHost() { Host() = RealHost(); }
