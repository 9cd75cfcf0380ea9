// A job line of a crontab or of an /etc/cron.d file, read as cron reads it:
// the schedule, then (in /etc/cron.d) the user, then the command, in which an
// unescaped "%" ends the command and begins its standard input.
#pragma once

#include <string>
#include <string_view>

struct CronJob {
  std::string schedule;  // the five time fields, or "@daily" and the like
  std::string user;      // /etc/cron.d only
  std::string command;   // what cron hands /bin/sh: "\%" made "%"
  std::string input;     // after the first unescaped "%": standard input, each further "%" a line end
  bool inputGiven = false;  // the command held an unescaped "%"
};

// False when the line is no job line (a comment, a setting, text). A line of
// /etc/cron.d (withUser) names the user after the schedule.
bool ReadCronJob(std::string_view line, bool withUser, CronJob* job);
