// Files that are the kernel's own view rather than a disk's (proc, sysfs,
// cgroup ...), known by the file system type of an open handle.
#pragma once

#include <string_view>

// The name of the kernel's view (proc, sysfs, cgroup ...) that holds the
// open file, or empty for a file on a disk.
std::string_view KernelViewOf(int handle);
