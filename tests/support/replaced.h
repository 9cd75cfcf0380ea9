// Texts that the tests fill in: every place of a marker (the tree's root,
// the program's path) given its value.
#pragma once

#include <string>

// text with every occurrence of `from` replaced by `to`, left to right; what
// `to` brings in is not searched again.
std::string Replaced(std::string text, const std::string& from, const std::string& to);
