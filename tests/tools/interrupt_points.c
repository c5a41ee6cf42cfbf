/* Preloaded into pellux-pack by the interrupt tests: sends the process a
 * signal at the Nth call that creates, writes, renames or sets up a file
 * (PELLUX_INTERRUPT_AT=N, PELLUX_INTERRUPT_SIGNAL=S), so that a run can be
 * interrupted at every such point in turn. With PELLUX_INTERRUPT_TWICE the
 * signal comes again at the first removal the clean-up makes. With
 * PELLUX_SLOW_US=T every such call waits T microseconds first: a slowed
 * writer, for interrupting a run from outside at any moment. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static long target = -1, calls = 0;
static int signalNumber = SIGTERM, twice = 0, sent = 0;
static long slowMicroseconds = 0;

__attribute__((constructor)) static void setUp(void) {
  const char* at = getenv("PELLUX_INTERRUPT_AT");
  const char* number = getenv("PELLUX_INTERRUPT_SIGNAL");
  if (at) target = atol(at);
  if (number) signalNumber = atoi(number);
  twice = getenv("PELLUX_INTERRUPT_TWICE") != NULL;
  const char* slow = getenv("PELLUX_SLOW_US");
  if (slow) slowMicroseconds = atol(slow);
}

static void point(void) {
  if (slowMicroseconds > 0) usleep((useconds_t)slowMicroseconds);
  if (++calls == target) {
    sent = 1;
    kill(getpid(), signalNumber);
  }
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | __O_TMPFILE)) {
    va_list rest;
    va_start(rest, flags);
    mode = va_arg(rest, mode_t);
    va_end(rest);
  }
  point();
  return REAL(openat)(folder, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
  point();
  return REAL(write)(fd, data, size);
}

int renameat(int from, const char* old, int to, const char* new) {
  point();
  return REAL(renameat)(from, old, to, new);
}

int mkdirat(int folder, const char* path, mode_t mode) {
  point();
  return REAL(mkdirat)(folder, path, mode);
}

int fchmod(int fd, mode_t mode) {
  point();
  return REAL(fchmod)(fd, mode);
}

int unlinkat(int folder, const char* path, int flags) {
  if (twice && sent == 1) {
    sent = 2;
    kill(getpid(), signalNumber);
  }
  return REAL(unlinkat)(folder, path, flags);
}
