/*
 * Passes on the arguments after the program name; the result becomes the exit status.
 */
#include <string>
#include <vector>

#include "run/cli.h"

int main(int argc, char** argv) {
  return PurvekMain(std::vector<std::string>(argv + 1, argv + argc));
}
