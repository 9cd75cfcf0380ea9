/*
 * Runs a command in its own tmux server and polls for a marker file touched once the command ends.
 * It then reads the pane's text, styles and cursor through further tmux calls. The server is
 * killed whether the command finished or timed out.
 */
#include "e2e/support/tmux_screen.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace {

std::string Capture(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Makes one shell word of the text: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

}  // namespace

PaneCapture RunInTmux(const std::string& command, int columns, int rows) {
  PaneCapture capture;
  if (Capture("command -v tmux").empty()) return capture;
  // Calls within one process share this server and the marker, so they must not overlap.
  const std::string socket = "purvek-e2e-" + std::to_string(::getpid());
  const std::string tmux = "tmux -L " + socket + " -f /dev/null ";
  const std::string marker = "/tmp/" + socket + ".done";
  ::unlink(marker.c_str());
  // The sleep keeps the pane open for the captures; without it the session would end with the
  // command.
  const std::string script = command + "; touch " + marker + "; sleep 60";
  std::string start = tmux + "new-session -d -x " + std::to_string(columns) + " -y " +
                      std::to_string(rows) + " " + Quote(script) + " 2>&1";
  Capture(start);
  // Waits about 10 seconds at most (200 times 50 ms); after that, available stays false.
  for (int i = 0; i < 200 && ::access(marker.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (::access(marker.c_str(), F_OK) == 0) {
    // Give tmux a moment to draw the last output.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    capture.available = true;
    capture.plain = Lines(Capture(tmux + "capture-pane -p"));
    capture.styled = Lines(Capture(tmux + "capture-pane -p -e"));
    std::istringstream cursor(Capture(tmux + "display -p '#{cursor_y} #{cursor_x}'"));
    cursor >> capture.cursorRow >> capture.cursorColumn;
    // tmux counts from 0, so its "0 0" becomes row 1, column 1.
    capture.cursorRow += 1;
    capture.cursorColumn += 1;
  }
  Capture(tmux + "kill-server 2>/dev/null");
  ::unlink(marker.c_str());
  return capture;
}
