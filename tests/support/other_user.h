// Processes of other users for the tests of what a local attacker gains:
// a forked child that becomes another uid and gid as setpriv makes one
// (supplementary groups, then the group, then the user, all three ids
// alike), and a long-running attacker that can be paused between its steps
// so that a test looks at the tree while nothing moves.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct HostUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary groups
};

// In a forked child (never in the test process itself): becomes `user`, or
// ends the child with 96 when the host refuses.
void BecomeUser(const HostUser& user);

// Runs body in a forked child as `user` and gives what it returned, or the
// text "<failed>" when the child did not end normally.
std::string RunAsUser(const HostUser& user, const std::function<std::string()>& body);

// A child that becomes `user`, runs prepare once, then repeats step until it
// is paused or stopped; finish runs at the stop and its text is handed back.
// Each step must leave the tree as a whole: a pause waits for the step under
// way to end.
struct AttackerProcess {
  AttackerProcess(const HostUser& user, std::function<void()> prepare, std::function<void()> step,
                  std::function<std::string()> finish);
  ~AttackerProcess();
  AttackerProcess(const AttackerProcess&) = delete;
  AttackerProcess& operator=(const AttackerProcess&) = delete;
  // False when the child did not get ready (it could not become the user).
  bool ready = false;
  void Pause();
  void Resume();
  // Ends the loop and gives finish's text ("<failed>" when it gave none).
  std::string Stop();
  // The number of steps made up to the last pause or the stop.
  long steps = 0;

 private:
  int child = -1;
  int commands = -1;  // our end of the pipe the child reads
  int answers = -1;   // our end of the pipe the child writes
};
