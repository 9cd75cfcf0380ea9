// How every end of a run leaves the process: the screen sent out in full,
// then the unwinding to RunMaintenance with the exit status.
#pragma once

[[noreturn]] void EndProcess(int status);
