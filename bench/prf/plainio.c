/* The file work a profile tool cannot avoid, as a plain C program: the
 * baseline each whole-process benchmark of talverin-prf runs beside it
 * (bench/prf/tool_bench.cpp), and that anyone can time by hand.
 *
 *   plainio read FILE        reads FILE whole into memory
 *   plainio write FILE SIZE  writes SIZE bytes to a new file beside FILE,
 *                            flushes it, renames it over FILE and flushes
 *                            the folder: an atomic replacement
 *   plainio copy FILE        the same with the bytes of standard input,
 *                            streamed through a buffer
 *   plainio rewrite FILE TARGET  reads FILE whole and puts its bytes in
 *                            TARGET's place the same way: what any change of
 *                            a file must do at the least
 *
 * Exit status 0, or 1 with a line on standard error. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char buffer[1 << 20];

static int Fail(const char* what, const char* path) {
  fprintf(stderr, "plainio: %s %s: %s\n", what, path, strerror(errno));
  return 1;
}

/* The file's bytes in a buffer of their own (*bytes, *size), or 1. */
static int ReadWhole(const char* path, char** bytes, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return Fail("cannot open", path);
  size_t got = 0;
  *size = (size_t)st.st_size;
  *bytes = malloc(*size ? *size : 1);
  if (!*bytes) return Fail("no memory for", path);
  while (got < *size) {
    ssize_t n = read(fd, *bytes + got, *size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail("cannot read", path);
    got += (size_t)n;
  }
  close(fd);
  return 0;
}

static int WriteAll(int fd, const char* p, size_t n) {
  while (n) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return 0;
    p += w;
    n -= (size_t)w;
  }
  return 1;
}

/* Writes to path.plain the size bytes at bytes, or when bytes is null size
 * bytes of the buffer (over and over), or standard input to its end when
 * size is -1; then puts it in path's place. */
static int Replace(const char* path, const char* bytes, long long size) {
  char tmp[4096], dir[4096];
  snprintf(tmp, sizeof tmp, "%s.plain", path);
  snprintf(dir, sizeof dir, "%s", path);
  char* slash = strrchr(dir, '/');
  if (slash)
    *slash = 0;
  else
    strcpy(dir, ".");
  int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("cannot create", tmp);
  if (size < 0) {
    for (;;) {
      ssize_t n = read(0, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail("cannot read", "standard input");
      if (n == 0) break;
      if (!WriteAll(fd, buffer, (size_t)n)) return Fail("cannot write", tmp);
    }
  } else if (bytes) {
    if (!WriteAll(fd, bytes, (size_t)size)) return Fail("cannot write", tmp);
  } else {
    memset(buffer, 'p', sizeof buffer);
    for (long long done = 0; done < size;) {
      size_t n = size - done < (long long)sizeof buffer ? (size_t)(size - done) : sizeof buffer;
      if (!WriteAll(fd, buffer, n)) return Fail("cannot write", tmp);
      done += (long long)n;
    }
  }
  if (fsync(fd) != 0 || close(fd) != 0) return Fail("cannot flush", tmp);
  if (rename(tmp, path) != 0) return Fail("cannot rename", tmp);
  int dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0 || fsync(dirFd) != 0) return Fail("cannot flush", dir);
  close(dirFd);
  return 0;
}

int main(int argc, char** argv) {
  char* bytes;
  size_t size;
  if (argc == 3 && strcmp(argv[1], "read") == 0) return ReadWhole(argv[2], &bytes, &size);
  if (argc == 4 && strcmp(argv[1], "write") == 0) return Replace(argv[2], NULL, atoll(argv[3]));
  if (argc == 3 && strcmp(argv[1], "copy") == 0) return Replace(argv[2], NULL, -1);
  if (argc == 4 && strcmp(argv[1], "rewrite") == 0)
    return ReadWhole(argv[2], &bytes, &size) || Replace(argv[3], bytes, (long long)size);
  fprintf(stderr, "usage: plainio read FILE | write FILE SIZE | copy FILE | rewrite FILE TARGET\n");
  return 1;
}
