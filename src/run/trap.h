// The texts of the error trap, for the run and its tests.
#pragma once

#include <string>

// "5300:1004": the code's last two digits, "00:", the section.
std::string ProgramErrorReport(int code, int section);
// The whole output of the unrecoverable end, line ends included.
std::string UnrecoverableMessage(int code, int section, unsigned segment, unsigned offset);
