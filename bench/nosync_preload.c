/* Makes fsync, fdatasync and syncfs return at once without flushing anything.
 *
 * whole_sync_bench.py preloads it (LD_PRELOAD) only when asked to build a large starting tree
 * quickly (--fast-setup); figures taken with it are labelled as such in the table. Never use it
 * for anything a user's data depends on.
 */
#define _GNU_SOURCE
#include <unistd.h>

int fsync(int fd) {
  (void)fd;
  return 0;
}

int fdatasync(int fd) {
  (void)fd;
  return 0;
}

int syncfs(int fd) {
  (void)fd;
  return 0;
}
