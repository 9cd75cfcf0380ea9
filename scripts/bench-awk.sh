#!/bin/sh
# The nightly job as a sysop would write it by hand, to measure the program
# against: the user names of USER.BBS go into one string, every record line
# of QUINDARA.DAT after the "[VERIF" line is kept when its name occurs in that
# string (or when it is a ";" comment), the header is copied, each dropped
# record gets a log line, and the data file is replaced keeping one backup.
#
# Usage: bench-awk.sh ROOT   (ROOT holds BBS/USER.BBS and QDR/QUINDARA.DAT)
set -eu
root=$1
bbs=$root/BBS
qdr=$root/QDR
log=$bbs/BBS.LOG

export LC_ALL=C
stamp() { date '+%d %b %H:%M:%S'; }

printf '+ %s\000Purvek  Processing QuinDara Data File\r\n' "$(stamp)" >>"$log"

awk -v users="$bbs/USER.BBS" -v logfile="$log" -v reclen=240 '
BEGIN {
  # USER.BBS holds fixed 240-byte records, each starting with the NUL-ended
  # name. Split the file at NUL bytes; a piece that reaches a record start
  # holds the name of that record from there on.
  RS = "\0"; at = 0; next_record = 0
  while ((getline piece < users) > 0) {
    ends = at + length(piece)
    if (next_record <= ends) {
      roster = roster substr(piece, next_record - at + 1) "\0"
      next_record += reclen
    }
    at = ends + 1
  }
  close(users)
  RS = "\r?\n"; ORS = "\r\n"
}
!verified { print; if (index($0, "[VERIF")) verified = 1; next }
{
  name = substr($0, 13, 36)
  sub(/ +$/, "", name); sub(/^ +/, "", name)
  if (substr($0, 1, 1) == ";" || name == "" || index(roster, name)) { print; next }
  blank = index($0, " ")
  first = blank ? substr($0, 1, blank) : ""
  print "+ " strftime("%d %b %H:%M:%S") "\0Purvek  User: " name " @ " first " (Purged)" >> logfile
  purged = 1
}
END { exit purged ? 0 : 3 }
' "$qdr/QUINDARA.DAT" >"$qdr/QUINDARA.TMP" && status=0 || status=$?

case $status in
  0)
    rm -f "$qdr/QUINDARA.BAK"
    printf '+ %s\000Purvek  BackingUp   QUINDARA.DAT  as  QUINDARA.BAK\r\n' "$(stamp)" >>"$log"
    mv "$qdr/QUINDARA.DAT" "$qdr/QUINDARA.BAK"
    mv "$qdr/QUINDARA.TMP" "$qdr/QUINDARA.DAT"
    ;;
  3)
    printf '+ %s\000Purvek  QUINDARA.DAT Data File is Current\r\n' "$(stamp)" >>"$log"
    rm -f "$qdr/QUINDARA.TMP"
    ;;
  *) exit "$status" ;;
esac
