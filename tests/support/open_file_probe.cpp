/*
 * Turns a lookup in the open-file table into yes or no.
 */
#include "support/open_file_probe.h"

#include "files/open_files.h"

bool IsFileOpen(int number) { return FindOpenFile(number) != nullptr; }
