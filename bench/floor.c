/* The floor of a nightly run: only the work that the job itself asks for,
 * written as tightly as plain C allows, to measure purvek against. It knows
 * the bench trees (scripts/bench-tree) and nothing else: CR LF lines, names
 * without control bytes, no second name in the way, no other program at the
 * files. What it does:
 *
 *   - every substring of every name of BBS/USER.BBS into one hash table;
 *   - QDR/QUINDARA.DAT read in blocks of 1 MiB, line ends found by memchr;
 *     the header up to the "[VERIF" line kept, then each record kept when it
 *     is a ";" comment or its trimmed name (columns 13 to 48) is in the
 *     table; kept lines go into QDR/QUINDARA.TMP as whole runs;
 *   - one line in BBS/BBS.LOG for each dropped record, stamped with the time;
 *   - fsync of the copy, the old backup deleted, the data file linked as
 *     QUINDARA.BAK, the copy renamed over it, fsync of the directory.
 *
 * With --screen it also writes, to standard output, the bytes that purvek
 * writes for each record when its screen is redirected (a line end, 50
 * blanks, the name, " (purged)" for a dropped one).
 *
 * Usage: floor [--screen] ROOT
 * Exit status 0 when it replaced the data file, 3 when nothing was dropped,
 * 1 on any failure. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kBlock = 1 << 20, kNameStart = 12, kNameWidth = 36, kOutBlock = 64 * 1024 };

static void die(const char *what, const char *path) {
  fprintf(stderr, "floor: %s %s: %s\n", what, path, strerror(errno));
  exit(1);
}

/* --- The table of every substring of every name ----------------------- */

/* A slot is the substring's offset in the user file (bits 0-31), its length
 * (32-47) and the top bits of its hash (48-63); 0 is an empty slot. Eight
 * bytes a slot and at most half of them used: the table stays small. */
static const unsigned char *users_data;
static uint64_t *table;
static size_t table_mask, table_used;

/* FNV-1a over the bytes, so that the hash of every substring from one start
 * comes from the one before it with one step. */
static const uint64_t kHashStart = 0xCBF29CE484222325ull;
static uint64_t hash_step(uint64_t h, unsigned char byte) { return (h ^ byte) * 0x100000001B3ull; }
static uint32_t hash_final(uint64_t h) { return (uint32_t)((h * 0x9E3779B97F4A7C15ull) >> 32); }

static uint32_t hash_bytes(const unsigned char *p, size_t n) {
  uint64_t h = kHashStart;
  for (size_t i = 0; i < n; ++i) h = hash_step(h, p[i]);
  return hash_final(h);
}

static uint64_t slot_of(size_t offset, size_t n, uint32_t h) {
  return (uint64_t)offset | (uint64_t)n << 32 | (uint64_t)(h >> 16) << 48;
}

static int slot_is(uint64_t slot, const unsigned char *p, size_t n, uint32_t h) {
  return (slot >> 32) == (((uint64_t)(h >> 16) << 16) | n) &&
         memcmp(users_data + (uint32_t)slot, p, n) == 0;
}

static void table_put(uint64_t slot) {
  uint32_t offset = (uint32_t)slot;
  size_t n = (size_t)(slot >> 32 & 0xFFFF);
  uint32_t h = hash_bytes(users_data + offset, n);
  size_t i = h & table_mask;
  while (table[i] != 0) i = (i + 1) & table_mask;
  table[i] = slot;
}

static void table_add(size_t offset, size_t n, uint32_t h) {
  const unsigned char *p = users_data + offset;
  size_t i = h & table_mask;
  for (; table[i] != 0; i = (i + 1) & table_mask) {
    if (slot_is(table[i], p, n, h)) return;
  }
  table[i] = slot_of(offset, n, h);
  if (++table_used * 2 <= table_mask + 1) return;
  /* Half full: twice the slots. */
  uint64_t *old = table;
  size_t old_slots = table_mask + 1;
  table = calloc(old_slots * 2, sizeof *table);
  table_mask = old_slots * 2 - 1;
  for (size_t k = 0; k < old_slots; ++k) {
    if (old[k] != 0) table_put(old[k]);
  }
  free(old);
}

static int table_holds(const unsigned char *p, size_t n) {
  uint32_t h = hash_bytes(p, n);
  for (size_t i = h & table_mask; table[i] != 0; i = (i + 1) & table_mask) {
    if (slot_is(table[i], p, n, h)) return 1;
  }
  return 0;
}

static unsigned char *read_whole(const char *path, size_t *size) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) die("cannot open", path);
  struct stat st;
  if (fstat(fd, &st) != 0) die("cannot stat", path);
  unsigned char *data = malloc((size_t)st.st_size + 1);
  size_t got = 0;
  while (got < (size_t)st.st_size) {
    ssize_t r = read(fd, data + got, (size_t)st.st_size - got);
    if (r <= 0) die("cannot read", path);
    got += (size_t)r;
  }
  close(fd);
  *size = got;
  return data;
}

static void load_roster(const char *path) {
  size_t size;
  unsigned char *users = read_whole(path, &size);
  if (size < 162) die("too short:", path);
  users_data = users;
  size_t record = (size_t)users[161] * 20;
  if (record == 0) die("no record length in", path);
  /* As many slots as there are substrings: about four times the distinct
   * ones, so that the table seldom grows (it would at half full). */
  size_t substrings = 0;
  for (size_t at = 0; at + record <= size; at += record) {
    size_t n = strnlen((const char *)users + at, record);
    substrings += n * (n + 1) / 2;
  }
  size_t slots = 4096;
  while (slots < substrings) slots *= 2;
  table = calloc(slots, sizeof *table);
  table_mask = slots - 1;
  for (size_t at = 0; at + record <= size; at += record) {
    size_t n = strnlen((const char *)users + at, record);
    if (n > 0xFFFF) n = 0xFFFF;
    for (size_t from = 0; from < n; ++from) {
      uint64_t h = kHashStart;
      for (size_t to = from + 1; to <= n; ++to) {
        h = hash_step(h, users[at + to - 1]);
        table_add(at + from, to - from, hash_final(h));
      }
    }
  }
  /* The user file stays in memory: the table points into it. */
}

/* --- Output in blocks --------------------------------------------------- */

struct out {
  int fd;
  const char *path;
  size_t used;
  unsigned char bytes[kOutBlock];
};

static void out_flush(struct out *o) {
  size_t done = 0;
  while (done < o->used) {
    ssize_t w = write(o->fd, o->bytes + done, o->used - done);
    if (w < 0) die("cannot write", o->path);
    done += (size_t)w;
  }
  o->used = 0;
}

static void out_put(struct out *o, const void *p, size_t n) {
  if (o->used + n > sizeof o->bytes) {
    out_flush(o);
    if (n > sizeof o->bytes) {
      o->used = n; /* written straight from where it is */
      ssize_t w;
      for (size_t done = 0; done < n; done += (size_t)w) {
        w = write(o->fd, (const unsigned char *)p + done, n - done);
        if (w < 0) die("cannot write", o->path);
      }
      o->used = 0;
      return;
    }
  }
  memcpy(o->bytes + o->used, p, n);
  o->used += n;
}

static struct out copy, logout, screen;
static int with_screen;

static const char kBlanks[] = "                                                  "; /* 50 */

/* The stamp's text, made again only when the second changes. */
static char stamp[32];
static size_t stamp_length;
static time_t stamp_second = -1;

static void make_stamp(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  time_t second = now.tv_sec + (now.tv_nsec >= 500000000 ? 1 : 0);
  if (second == stamp_second) return;
  stamp_second = second;
  struct tm tm;
  localtime_r(&second, &tm);
  stamp_length = strftime(stamp, sizeof stamp, "+ %d %b %H:%M:%S Purvek  ", &tm);
}

static void log_drop(const unsigned char *name, size_t name_length, const unsigned char *line,
                     size_t line_length) {
  const unsigned char *blank = memchr(line, ' ', line_length);
  size_t first = blank ? (size_t)(blank - line) + 1 : 0;
  out_put(&logout, stamp, stamp_length);
  out_put(&logout, "User: ", 6);
  out_put(&logout, name, name_length);
  out_put(&logout, " @ ", 3);
  out_put(&logout, line, first);
  out_put(&logout, " (Purged)\r\n", 11);
}

/* --- The line loop ------------------------------------------------------ */

static int verified;
static long dropped;

/* One record line without its CR LF; gives whether it stays. */
static int keep_record(const unsigned char *line, size_t length) {
  const unsigned char *name = line + kNameStart;
  size_t n = 0;
  if (length > kNameStart) {
    n = length - kNameStart < kNameWidth ? length - kNameStart : kNameWidth;
    while (n > 0 && name[n - 1] == ' ') --n;
    while (n > 0 && name[0] == ' ') {
      ++name;
      --n;
    }
  }
  if (with_screen) {
    out_put(&screen, "\r\n", 2);
    out_put(&screen, kBlanks, 50);
    out_put(&screen, name, n);
  }
  if (line[0] == ';' || n == 0 || table_holds(name, n)) return 1;
  if (with_screen) out_put(&screen, " (purged)", 9);
  log_drop(name, n, line, length);
  ++dropped;
  return 0;
}

/* Whole lines of a block; gives how many bytes it used. Kept lines that
 * follow each other go to the copy as one run. */
static size_t filter_block(const unsigned char *block, size_t size) {
  const unsigned char *at = block, *end = block + size, *run = block;
  for (;;) {
    const unsigned char *lf = memchr(at, '\n', (size_t)(end - at));
    if (lf == NULL) break;
    const unsigned char *next = lf + 1;
    if (!verified) {
      if (memmem(at, (size_t)(lf - at), "[VERIF", 6) != NULL) verified = 1;
    } else {
      size_t length = (size_t)(lf - at);
      if (length > 0 && lf[-1] == '\r') --length;
      if (!keep_record(at, length)) {
        out_put(&copy, run, (size_t)(at - run));
        run = next;
      }
    }
    at = next;
  }
  out_put(&copy, run, (size_t)(at - run));
  return (size_t)(at - block);
}

static void sync_or_die(int fd, const char *path) {
  if (fsync(fd) != 0) die("cannot fsync", path);
}

int main(int argc, char **argv) {
  int arg = 1;
  if (arg < argc && strcmp(argv[arg], "--screen") == 0) {
    with_screen = 1;
    ++arg;
  }
  if (arg + 1 != argc) {
    fprintf(stderr, "usage: floor [--screen] ROOT\n");
    return 1;
  }
  const char *root = argv[arg];
  char users[4096], data[4096], temp[4096], backup[4096], logfile[4096], dir[4096];
  snprintf(users, sizeof users, "%s/BBS/USER.BBS", root);
  snprintf(data, sizeof data, "%s/QDR/QUINDARA.DAT", root);
  snprintf(temp, sizeof temp, "%s/QDR/QUINDARA.TMP", root);
  snprintf(backup, sizeof backup, "%s/QDR/QUINDARA.BAK", root);
  snprintf(logfile, sizeof logfile, "%s/BBS/BBS.LOG", root);
  snprintf(dir, sizeof dir, "%s/QDR", root);

  load_roster(users);

  int in = open(data, O_RDONLY);
  if (in < 0) die("cannot open", data);
  copy.fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (copy.fd < 0) die("cannot create", temp);
  copy.path = temp;
  logout.fd = open(logfile, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (logout.fd < 0) die("cannot open", logfile);
  logout.path = logfile;
  screen.fd = 1;
  screen.path = "standard output";

  make_stamp();
  out_put(&logout, stamp, stamp_length);
  out_put(&logout, "Processing QuinDara Data File\r\n", 31);

  unsigned char *block = malloc(kBlock);
  size_t held = 0;
  for (;;) {
    ssize_t got = read(in, block + held, kBlock - held);
    if (got < 0) die("cannot read", data);
    if (got == 0) break;
    held += (size_t)got;
    make_stamp();
    size_t used = filter_block(block, held);
    memmove(block, block + used, held - used);
    held -= used;
  }
  /* A last line without its end stays as it is. */
  if (held > 0) {
    if (verified && !keep_record(block, held)) held = 0;
    out_put(&copy, block, held);
  }
  out_flush(&copy);
  if (with_screen) out_flush(&screen);

  if (dropped == 0) {
    out_put(&logout, stamp, stamp_length);
    out_put(&logout, "QUINDARA.DAT Data File is Current\r\n", 35);
    out_flush(&logout);
    unlink(temp);
    return 3;
  }
  sync_or_die(copy.fd, temp);
  make_stamp();
  out_put(&logout, stamp, stamp_length);
  out_put(&logout, "BackingUp   QUINDARA.DAT  as  QUINDARA.BAK\r\n", 44);
  out_flush(&logout);
  if (unlink(backup) != 0 && errno != ENOENT) die("cannot delete", backup);
  if (link(data, backup) != 0) die("cannot link", backup);
  if (rename(temp, data) != 0) die("cannot rename", temp);
  int d = open(dir, O_RDONLY | O_DIRECTORY);
  if (d < 0) die("cannot open", dir);
  sync_or_die(d, dir);
  close(d);
  close(copy.fd);
  close(logout.fd);
  close(in);
  return 0;
}
