/*
 * Maps a scratch tree as drive C: on clean file services before a test, then closes files and
 * undoes the state afterwards.
 */
#include "dosnames/dosnames.h"
#include "support/file_services_fixture.h"

#include <fcntl.h>

#include <stdexcept>

#include "base/failure.h"
#include "files/open_files.h"
#include "files/resolved_directories.h"
#include "host/host.h"
#include "support/run_state.h"

void FileServicesTest::SetUp() {
  ResetFileServices();
  std::string message;
  ASSERT_TRUE(LoadDriveMap("C=" + tree.root, &message)) << message;
}

void FileServicesTest::TearDown() {
  try {
    // Must come before ResetFileServices, which drops entries without closing them; a Failure here
    // must not keep the resets below from running.
    CloseAllFiles();
  } catch (const Failure&) {
  }
  ResetFileServices();
  RunFiles().eventHook = nullptr;
  ResetHost();
  LoadDriveMap("", nullptr);
}

int FileServicesTest::Open(std::string_view path, FileMode mode) {
  const int number = FreeFileNumber();
  OpenFile(path, number, mode);
  return number;
}

void SetDosAttrib(const std::string& hostPath, std::string_view value) {
  const int fd = Host().open(hostPath.c_str(), O_RDONLY, 0);
  if (fd < 0) throw std::runtime_error("cannot open " + hostPath);
  const int result = Host().fsetxattr(fd, "user.DOSATTRIB", value.data(), value.size(), 0);
  // Closed before the result is checked, so the throw leaks no descriptor.
  Host().close(fd);
  if (result != 0) throw std::runtime_error("cannot set user.DOSATTRIB on " + hostPath);
}
