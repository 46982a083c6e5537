// Opens a terminal device plainly, as any program that is not a serial
// library does (no lock file, no exclusive use of its own), and says whether
// it is held in exclusive use: prints "shared", "exclusive" (only a
// privileged opener gets past exclusive use) or the error that refused the
// open. Exits 0 only for "shared".
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::printf("error %d (%s)\n", errno, std::strerror(errno));
    return 1;
  }
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0) {
    std::printf("exclusive use unknown: %s\n", std::strerror(errno));
    return 1;
  }
  ::close(fd);
  std::printf("%s\n", exclusive != 0 ? "exclusive" : "shared");
  return exclusive != 0 ? 1 : 0;
}
