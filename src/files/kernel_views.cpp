// Files that are the kernel's own view rather than a disk's: /proc and
// /sys hold "regular files" whose writing changes the host (a log at
// /proc/sys/kernel/hostname renames it). Known by the file system type of
// the open handle. tmpfs is a disk here (devtmpfs reports it too, and its
// device nodes are refused as devices anyway).

#include "files/kernel_views.h"
#include "host/host.h"

namespace {

struct KernelView {
  long magic;
  std::string_view name;
};

// The magic numbers of <linux/magic.h>, written out where an older header
// lacks one.
constexpr KernelView kKernelViews[] = {
    {0x9fa0, "proc"},           {0x62656572, "sysfs"},    {0x27e0eb, "cgroup"},
    {0x63677270, "cgroup2"},    {0x64626720, "debugfs"},  {0x74726163, "tracefs"},
    {0x73636673, "securityfs"}, {0x62656570, "configfs"}, {0xcafe4a11, "bpf"},
    {0x6165676c, "pstore"},     {0xde5e81e4, "efivarfs"},
};

}  // namespace

std::string_view KernelViewOf(int handle) {
  long type = 0;
  if (Host().fileSystemType(handle, &type) != 0) return {};
  // f_type is a signed word: a magic with its top bit set may come sign-extended.
  const unsigned long bits = static_cast<unsigned long>(type) & 0xffffffffUL;
  for (const KernelView& view : kKernelViews) {
    if (static_cast<unsigned long>(view.magic) == bits) return view.name;
  }
  return {};
}
