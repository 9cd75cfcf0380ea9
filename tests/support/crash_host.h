// A host that dies. Wrapped around the host table inside a child process,
// it counts every call that opens or changes a file (open, write, fsync,
// close, unlink, rename, link, ftruncate, fchmod, fchown, fsetxattr,
// fremovexattr)
// and ends the process at once (SIGKILL: nothing more is written, nothing
// unwound) right after the Nth one.
//
// As a power cut it also keeps what a disk would still hold afterwards: each
// file's content as of its last fsync (a file never flushed since it was
// created is empty), the names of a directory as of its last fsync, and the
// name changes made since then in the order they were made. At the cut it
// writes out every state the disk may come back in, one directory per
// number of those name changes that reached the disk (0 = none, up to all):
// statesDirectory/0, statesDirectory/1, ... Only regular files are tracked;
// every directory of the tree is taken to be durable.
//
// A host that refuses one call instead (the fault sweep): the Nth of the
// same calls, or of fstat, fgetxattr, read and pread, on a file (not the
// standard streams) is not made and fails with an errno, and the run goes
// on to its end.
#pragma once

#include <string>

struct CrashPlan {
  std::string root;             // host directory of the tree (no trailing "/")
  int crashAfter = 0;           // end the process right after this operation; 0 = never
  bool powerCut = false;        // write the states the disk may hold first
  std::string statesDirectory;  // where they go (outside root)
};

// Replaces the host entries; call in the child only.
void InstallCrashHost(const CrashPlan& plan);
// Writes the states the disk may hold if the power went now (a power-cut
// plan only): for a run that has ended, what its end made sure of.
void WritePowerCutStates();

struct FaultPlan {
  int failAt = 0;    // the call that is refused, counting from 1
  int error = 0;     // its errno
  std::string note;  // host file written when it struck, holding the call's name
  // When set, only the calls of this name are counted ("rename").
  std::string onlyCall;
};
// Replaces the host entries; call in the child only.
void InstallFaultHost(const FaultPlan& plan);
