// The host's write delivers everything it is given, also to a pipe that
// another program has made non-blocking and that fills up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/host.h"

// A change of the terminal's size is noted by its signal and told once.
TEST(HostTerminal, ASizeChangeIsToldOnceAfterItsSignal) {
  Host().watchTerminalSize();
  Host().terminalResized();  // forget what came before
  EXPECT_FALSE(Host().terminalResized());
  ::raise(SIGWINCH);
  ::raise(SIGWINCH);
  EXPECT_TRUE(Host().terminalResized());
  EXPECT_FALSE(Host().terminalResized());
}

TEST(HostWrite, WaitsForAFullNonBlockingPipeInsteadOfLosingBytes) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  // Four times what a pipe holds, so the writer must wait for the reader.
  std::string bytes(256 * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(ends[0], chunk, sizeof chunk)) > 0) {
      received.append(chunk, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const ssize_t written = Host().write(ends[1], bytes.data(), bytes.size());
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(written, static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(received.size(), bytes.size());
  EXPECT_TRUE(received == bytes) << "the bytes arrived changed";
}
