#include "console/console.h"
#include "ends/ends.h"
#include "host/process.h"

void SendScreenAndLine(ConsoleState& console, std::string_view diagnostic) {
  // Nothing gathered for the screen may be lost at the end, whichever end.
  FlushConsole(console);
  // The terminal tests compare what the terminal shows with the model.
  DumpScreenModelOnRequest(console);
  // After the screen: on a terminal the line stands below what was drawn.
  if (!diagnostic.empty()) WriteStandardStream(2, diagnostic);
}
