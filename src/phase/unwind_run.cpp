#include "console/console.h"
#include "phase/phase.h"

void UnwindRun(int status) {
  // Nothing gathered for the screen may be lost at the end, whichever end.
  FlushConsole(Console());
  // The terminal tests compare what the terminal shows with the model.
  DumpScreenModelOnRequest(Console());
  throw RunEnded{status};
}
