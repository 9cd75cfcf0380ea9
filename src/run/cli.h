// The program's entry: the options (their table in cli.cpp, what they ask
// of a run in RunOptions), the drive mapping, the console, then one run; its
// status.
#pragma once

#include <string>
#include <vector>

int PurvekMain(const std::vector<std::string>& arguments);
