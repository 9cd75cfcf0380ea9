// The program's entry: --help and --version, the drive mapping, then the run.
#pragma once

#include <string>
#include <vector>

int PurvekMain(const std::vector<std::string>& arguments);
