#include "run/run.h"

// The trap prints the section of the step that failed; each phase calls this
// at the first step of every section it contains.
void EnterSection(RunContext& context, int section) { context.currentSection = section; }
