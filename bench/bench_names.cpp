/*
 * Turns an index into a user name by mixing it to 64 bits and letting shifted parts of the result
 * pick the first name, the surname and the optional extras. Nothing random or stored takes part,
 * so the same index gives the same name in every run. The roster builder walks the indexes from 0
 * and joins the names.
 */
#include "bench_names.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 32> kFirst = {
    "James", "Mary",  "Robert", "Patricia", "John",   "Jennifer", "Michael", "Linda",
    "David", "Susan", "Kevin",  "Karen",    "Thomas", "Nancy",    "Daniel",  "Lisa",
    "Paul",  "Betty", "Mark",   "Sandra",   "Steven", "Ashley",   "Andrew",  "Donna",
    "Sven",  "Ingrid", "Pierre", "Astrid",  "Hans",   "Giovanni", "Marco",   "Emily"};
constexpr std::array<std::string_view, 32> kLast = {
    "Smith",  "Johnson", "Williams", "Brown",   "Jones",    "Garcia", "Miller",  "Davis",
    "Wilson", "Anderson", "Taylor",  "Moore",   "Jackson",  "Martin", "Lee",     "Thompson",
    "White",  "Harris",  "Clark",    "Lewis",   "Robinson", "Walker", "Young",   "King",
    "Wright", "Scott",   "Morris",   "Schmidt", "Weber",    "Rossi",  "Dubois",  "Lindqvist"};

std::uint64_t Mix(std::uint64_t x) {  // splitmix64: a fixed, well-spread sequence
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

std::string BenchName(std::size_t n) {
  // Index 0 mixes to 0xE220A8397B1DCDAF, which picks entries 15 and 13 of the tables and no
  // extras: "Lisa Martin".
  const std::uint64_t r = Mix(n);
  std::string name(kFirst[r % kFirst.size()]);
  if ((r >> 10) % 8 == 0) {
    name += ' ';
    name += static_cast<char>('A' + (r >> 16) % 26);
    name += '.';
  }
  name += ' ';
  name += kLast[(r >> 5) % kLast.size()];
  if ((r >> 24) % 4 == 0) name += std::to_string((r >> 32) % 100);  // "Kevin Morris42"
  if ((r >> 40) % 10 == 0) {
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return name;
}

std::string BenchRoster(std::size_t bytes, std::vector<std::string>* used) {
  std::string roster;
  for (std::size_t n = 0;; ++n) {
    std::string name = BenchName(n);
    // Stops at the first name that does not fit with its NUL, even if a later one would, so the
    // roster may end short of `bytes` or be empty.
    if (roster.size() + name.size() + 1 > bytes) break;
    roster += name;
    roster += '\0';
    if (used) used->push_back(std::move(name));
  }
  return roster;
}
