// line_stopper PATH: makes the serial line at PATH take no more bytes from
// the program, as a device holding off its input by flow control would. It
// opens the program's side of the line before the program does (the
// program's open is exclusive), stops that side's output, prints "stopped"
// and holds the line so until it is ended.

#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || ::tcflow(fd, TCOOFF) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("stopped\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
