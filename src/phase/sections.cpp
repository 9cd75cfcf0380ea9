#include "phase/phase.h"

// The trap prints the section of the step that failed.
void EnterSection(RunProgress& progress, int section) { progress.currentSection = section; }
