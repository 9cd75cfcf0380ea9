// The screen-model dump for the terminal tests (see console.h for the layout).

#include <string>

#include "console/console.h"
#include "host/host.h"

void DumpScreenModel(const ConsoleState& console, const char* path) {
  std::string bytes;
  bytes.reserve(kScreenDumpSize);
  for (const auto& row : console.cells) {
    for (const ScreenCell& cell : row) {
      bytes += static_cast<char>(cell.character);
      bytes += static_cast<char>(cell.attribute);
    }
  }
  // The cursor goes out unclamped, one byte for each number: in the pending wrap the column is
  // past 80, where RenderChanges would use 80.
  bytes += static_cast<char>(console.cursorRow);
  bytes += static_cast<char>(console.cursorColumn);
  bytes += static_cast<char>(console.kind);
  HostCalls& host = Host();
  int fd = host.open(path, kOpenWrite | kOpenCreate | kOpenTruncate, 0644);
  // When the path cannot be opened the dump is skipped, and the caller is not told.
  if (fd < 0) return;
  host.write(fd, bytes.data(), bytes.size());
  host.close(fd);
}

void DumpScreenModelOnRequest(const ConsoleState& console) {
  const char* path = Host().getenv("PURVEK_SCREEN_DUMP");
  // An unset variable and an empty one both mean no dump.
  if (path && *path) DumpScreenModel(console, path);
}
