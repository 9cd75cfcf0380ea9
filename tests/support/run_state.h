// The state a run hands its rooms, for tests that use the rooms without a
// run: a standing one is there from the start of the test program, and a
// test (or a PhaseTree, or a whole run) may hand over its own meanwhile.
// And the resets between tests.
#pragma once

// Forgets every open file without closing it, and what was learnt of host
// names and drives (not the drive map), and lets go of the directory lock.
void ResetFileServices();
// Puts the real POSIX wrappers back into every entry of the host table.
void ResetHost();
