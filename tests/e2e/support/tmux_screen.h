// Runs a shell command in a detached tmux session of a given size and gives
// back what its pane shows once the command has ended.
#pragma once

#include <string>
#include <vector>

struct PaneCapture {
  bool available = false;           // tmux could be started
  std::vector<std::string> plain;   // the rows as text
  std::vector<std::string> styled;  // the rows with their SGR sequences (capture-pane -e)
  int cursorRow = 0, cursorColumn = 0;  // 1-based
};

// The command runs with `sh -c`; the pane stays open after it ends.
PaneCapture RunInTmux(const std::string& command, int columns, int rows);
