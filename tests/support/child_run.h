// One run of the program in a forked child of the test process: drive C:
// mapped to a tree, standard output and error gathered, and a hook that may
// change the child's host table first (to crash it, to inject a fault).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ChildRun {
  bool killed = false;  // ended by SIGKILL (a crash the test planned)
  int status = -1;      // exit status when it ended by itself
  std::string output;   // standard output and error
};

ChildRun RunPurvekInChild(const std::string& root, const std::vector<std::string>& arguments = {"C:\\QDR"},
                          const std::function<void()>& prepare = nullptr,
                          const std::function<void()>& afterRun = nullptr);

// The line the error trap writes: "Program Error 6100:1007 Occured. . .".
std::string ProgramErrorLine(int code, int section);
