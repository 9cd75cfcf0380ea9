// Runs a program as a child process for the end-to-end tests: with standard
// output on a pipe (the redirected case) or on a pseudo-terminal of a given
// size (a sysop at a terminal), and gives back its exit status and every byte
// it wrote.
#pragma once

#include <string>
#include <vector>

struct ProgramOptions {
  std::string program;                   // host path of the executable
  std::vector<std::string> arguments;    // without the program name
  std::vector<std::string> environment;  // "NAME=value": the child's whole environment
  std::string workingDirectory;          // empty: the test's own
  int timeoutSeconds = 30;               // then the child is killed
  std::string appendOutputTo;            // RunRedirected: standard output and error
                                         // appended to this host file instead
  std::string outputTo;                  // RunRedirected: standard output alone to this
                                         // host file, emptied first; standard error
                                         // stays on its pipe
  bool closeOutput = false;              // RunRedirected: standard output not open at all
  long readOutputBytes = -1;             // RunRedirected: the reader of standard output goes
                                         // away after this many bytes (0: before the program
                                         // starts), as `purvek | head -c N` does
  bool errorsApart = false;              // RunInTerminal: standard error on a pipe, not
                                         // on the terminal, so the terminal shows only the screen
};

struct ProgramResult {
  int status = -1;        // exit status; 128 + the signal when killed by one
  std::string output;     // standard output (and, on a terminal, standard error)
  std::string errors;     // standard error, when it was a pipe
  bool timedOut = false;
};

// PATH, HOME and LANG=C.UTF-8 followed by `more`; a later entry for the same
// name wins.
std::vector<std::string> TestEnvironment(const std::vector<std::string>& more = {});

// Standard output and standard error each on a pipe; standard input /dev/null.
ProgramResult RunRedirected(const ProgramOptions& options);

// Standard input, output and error on a new pseudo-terminal of rows x columns,
// the child's controlling terminal. The terminal keeps its usual settings
// (line feeds sent as CR LF) unless rawOutput asks for the bytes unchanged.
ProgramResult RunInTerminal(const ProgramOptions& options, int rows, int columns,
                            bool rawOutput = false);
