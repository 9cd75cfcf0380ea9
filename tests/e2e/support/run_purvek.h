// Runs the built purvek as a process, the way a sysop or a batch job does.
#pragma once

#include <string>
#include <vector>

enum class OutputTo {
  File,    // standard output redirected to a file (the redirected rules)
  Closed,  // standard output not open at all (">&-")
};

struct ProcessResult {
  int status = -1;      // exit status, or 128 + signal
  std::string output;   // everything written to standard output
  std::string errors;   // everything written to standard error
};

struct ProcessOptions {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // "NAME=value", added to a clean environment
  std::string workingDirectory;          // empty: the test's own
  OutputTo output = OutputTo::File;
};

ProcessResult RunPurvek(const ProcessOptions& options);
// The path of the built program.
std::string PurvekBinary();
