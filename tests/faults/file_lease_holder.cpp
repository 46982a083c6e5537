// file_lease_holder PATH: makes every other open of the regular file at
// PATH wait, as on a network file system that does not answer. It holds a
// write lease on the file: the kernel then holds each open by another
// process until the lease is given up or the kernel's lease-break time
// (/proc/sys/fs/lease-break-time) has passed. It prints "leased" once the
// lease is held and "waited on" once an open waits on it, then holds the
// lease until it is ended. It ends with status 3 where the file system
// grants no leases.

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
    return 2;
  }
  std::signal(SIGIO, SIG_IGN);  // the kernel's notice of a waiting open: read below instead
  const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
    std::perror(argv[1]);
    return 3;
  }
  std::printf("leased\n");
  std::fflush(stdout);
  // While an open waits, the lease reads as the kind it is being broken to.
  while (::fcntl(fd, F_GETLEASE) == F_WRLCK) ::usleep(20000);
  std::printf("waited on\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
