#include "platform/stdfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void PlatOpenStandardFiles() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself: the ones below are open. Opened
    // the other way round, so that a read of standard input or a write to
    // standard output still fails (EBADF) and is reported as before,
    // rather than reading nothing (an empty value set) or writing nowhere.
    int got = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (got >= 0 && got != fd) close(got);
  }
}
