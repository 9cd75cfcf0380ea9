// The program run in a BBS tree of support/bbs_tree.h: drive C: is the
// tree, and the run starts in its QDR, where the configuration is found.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/temp_tree.h"

inline ProgramOptions InBbsTree(const TempTree& tree, std::vector<std::string> arguments) {
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.arguments = std::move(arguments);
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
  options.workingDirectory = tree.Path("QDR");
  return options;
}
