/*
 * Passes requests for clocks, environment, signals and terminal on to the live host table, fetched
 * anew per request, so an entry a test replaces counts from the next call.
 */
#include "host/process.h"

#include "host/host.h"

#include <string.h>

HostClock ReadClock() {
  HostClock now;
  Host().clock(&now);
  return now;
}

WallClock ReadWallClock() {
  WallClock now;
  Host().wallClock(&now);
  return now;
}

std::uint64_t SteadyClock() { return Host().monotonicNanoseconds(); }

std::uint64_t SteadyClockLag() {
  const HostCalls& host = Host();
  // An unset entry counts as no lag, so KeepLogCurrentAt then adds nothing to its reading.
  return host.monotonicTickNanoseconds ? host.monotonicTickNanoseconds() : 0;
}

std::string_view EnvironmentValue(const char* name) {
  const char* value = Host().getenv(name);
  // A string_view must not be built from a null pointer.
  return value ? std::string_view(value) : std::string_view();
}

void WriteStandardStream(int fd, std::string_view bytes) { Host().write(fd, bytes.data(), bytes.size()); }

void IgnoreInterruptKey() { Host().ignoreInterrupt(); }

void IgnoreBrokenPipe() { Host().ignoreBrokenPipe(); }

void IgnoreFileSizeLimit() { Host().ignoreFileSizeLimit(); }

void WatchStopRequests() { Host().watchStopRequests(); }

int StopRequestSignal() {
  const HostCalls& host = Host();
  return host.stopRequest ? host.stopRequest() : 0;
}

std::string SignalName(int signal) {
  // The abbreviation comes without its prefix: 15 gives "TERM", hence "SIGTERM"; null means an
  // unknown number.
  const char* name = ::sigabbrev_np(signal);
  return name ? "SIG" + std::string(name) : "signal " + std::to_string(signal);
}

bool KeyboardAndScreenAttached() { return Host().isTerminal(0) && Host().isTerminal(1); }

void WaitForOneKey() {
  // Pausing first lets waitForKey discard keys pressed during the pause too.
  Host().sleep(500);
  Host().waitForKey(0);
}
