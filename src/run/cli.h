// The program's entry: the options (--help, --version, --dry-run,
// --max-purge), the drive mapping, the console, then one run; its status.
#pragma once

#include <string>
#include <vector>

int PurvekMain(const std::vector<std::string>& arguments);
