// Deterministic user names for the microbenchmarks, of the kind a BBS holds
// ("Kevin R. Morris", "ASTRID WEBER"), and rosters built from them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The n-th name of a fixed sequence; different n may give the same name.
std::string BenchName(std::size_t n);

// Names of the sequence, each with its NUL, appended while the roster stays
// within `bytes`; `used` receives the names taken, in order.
std::string BenchRoster(std::size_t bytes, std::vector<std::string>* used);
