// What the tests ask of the open-file table that the system never asks:
// whether a number is open (that an operation closed its file, or left it
// open).
#pragma once

// True when the file number has an entry.
bool IsFileOpen(int number);
