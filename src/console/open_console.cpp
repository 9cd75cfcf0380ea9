// What the screen is, decided once when the run starts: a terminal that can
// address the cursor, redirected output, or nothing at all.
#include <cstring>
#include <string_view>

#include "base/bytes.h"
#include "console/console.h"
#include "host/host.h"

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// The locale's character set as the C library would take it from the
// environment: the first of LC_ALL, LC_CTYPE and LANG that is set decides,
// by its codeset (after the "." and before any "@": "en_US.UTF-8@euro").
// Reading the variables keeps the process's own locale untouched.
bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = Host().getenv(name);
    if (!IsSet(value)) continue;
    const std::string_view locale(value);
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view codeset = locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
    const Bytes folded = FoldUpper(codeset);
    return folded == "UTF-8" || folded == "UTF8";
  }
  return false;
}

ScreenKind KindOfOutput(int fd) {
  HostCalls& host = Host();
  if (!host.isOpen(fd)) return ScreenKind::None;
  if (!host.isTerminal(fd)) return ScreenKind::Redirected;
  // A terminal that cannot address the cursor gets the redirected bytes.
  const char* term = host.getenv("TERM");
  if (!IsSet(term) || std::strcmp(term, "dumb") == 0) return ScreenKind::Redirected;
  return ScreenKind::Terminal;
}

}  // namespace

void OpenConsole(ConsoleState& console) {
  console = ConsoleState{};
  console.kind = KindOfOutput(console.outputFd);
  TerminalView& view = console.view;
  view.colour = !IsSet(Host().getenv("NO_COLOR"));
  view.utf8 = LocaleIsUtf8();
  if (Host().monotonicTickNanoseconds) view.clockLag = Host().monotonicTickNanoseconds();
  int rows = 0, columns = 0;
  // The size is asked once here, and again only when the terminal says it
  // has changed: watched first, so that no change in between is missed.
  if (console.kind == ScreenKind::Terminal) Host().watchTerminalSize();
  if (console.kind == ScreenKind::Terminal && Host().terminalSize(console.outputFd, &rows, &columns)) {
    view.rows = rows;
    view.columns = columns;
  }
}
