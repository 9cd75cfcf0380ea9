// Flushing an open file: what it holds is written, then the disk asked to
// keep it; a refused flush gives its code.
#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "files/files.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"

namespace {

using WriteOutTest = FileServicesTest;

TEST_F(WriteOutTest, FlushingAnOpenFileWritesWhatItHolds) {
  const int copy = Open("C:\\QUINDARA.TMP", FileMode::TextCreate);
  WriteTextLine(copy, "pending");
  int flushed = 0;
  auto realFsync = Host().fsync;
  Host().fsync = [&](int fd) {
    ++flushed;
    return realFsync(fd);
  };
  FlushOpenFile(copy);
  EXPECT_EQ(flushed, 1);
  EXPECT_EQ(ReadHostFile(tree.Path("QUINDARA.TMP")), "pending\r\n");
  for (const auto& [error, code] : {std::pair{ENOSPC, 61}, std::pair{EDQUOT, 61}, std::pair{EIO, 75}}) {
    SCOPED_TRACE(error);
    Host().fsync = [error = error](int) {
      errno = error;
      return -1;
    };
    EXPECT_EQ(CodeOf([&] { FlushOpenFile(copy); }), code);
  }
}

}  // namespace
