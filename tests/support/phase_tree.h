// In-process tests of the run's phases: a scratch tree mapped as drive C:, a
// fresh console whose redirected output is captured, a fixed clock, and a way
// to run a phase and see how it ended (returned, ended the run, or failed).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "run/run.h"
#include "support/bbs_tree.h"
#include "support/temp_tree.h"

struct PhaseTree {
  TempTree tree;
  HostGuard guard;
  RunContext context;
  std::string screenBytes;  // what the console sent to standard output (terminal bytes)
  HostClock now;            // the clock every log line reads; change at will
  FileServicesState* filesBefore = nullptr;  // handed back at the end
  DosNamesState* namesBefore = nullptr;
  PhaseTree();
  ~PhaseTree();
  // The log configured by default (C:\BBS.LOG) as it stands on disk.
  std::string Log() const;
  std::vector<std::string> LogLines() const;  // split at CR LF
  // The screen model's characters on a row, from a column, for count cells.
  std::string Row(int row, int column = 1, int count = 80) const;
  // The attribute byte of one cell.
  int Attribute(int row, int column) const;
  // The context of a new run: its settings, roster and progress fresh; the
  // screen, the drives and what the file services hold stay.
  void FreshRun();
};

struct PhaseEnd {
  enum Kind { Returned, Ended, Failed } kind = Returned;
  int status = 0;   // RunEnded's status
  int code = 0;     // Failure's code
  int section = 0;  // the run's section when it ended
  std::string account;  // what the failure's line on standard error would say of it
};

PhaseEnd RunPhase(RunContext& context, const std::function<void()>& phase);

// One user file as a BBS writes it: fixed records of recordLength bytes (180,
// 240 or 460), the record-size byte at offset 161, the name zero-filled in a
// 36-byte field at the start, and binary fields after it (counters, dates, a
// 16-byte password hash that holds any byte, also 0, 0x1A, CR and LF).
std::string UserFileBytes(int recordLength, const std::vector<std::string>& names);

// A busy BBS in `tree`: users "USER NUMBER 0" to userCount - 1 in a user file
// of 240-byte records, and a data file of `records` record lines (first
// fields "V0", "V1", ... and `rest` after the name) in which every third
// user is gone; the configuration names the log C:\BBS.LOG.
void WriteTreeWithDrops(const TempTree& tree, int userCount, int records, std::string_view rest);
