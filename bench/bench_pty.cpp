/*
 * Makes the pair raw and its master non-blocking, so a write to a full queue fails at once instead
 * of stalling.
 */
#include "bench_pty.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

BenchPty::BenchPty() {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::abort();
  }
  // Without raw mode, sample bytes such as 0x03 or 0x0D would act as control characters.
  termios raw{};
  ::tcgetattr(slave_, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave_, TCSANOW, &raw);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  slavePath_ = name;
}

BenchPty::~BenchPty() {
  ::close(slave_);
  ::close(master_);
}

// Returns -1 if the query fails, 0 for an empty queue.
long BenchPty::QueuedForProgram() const {
  int waiting = 0;
  return ::ioctl(slave_, FIONREAD, &waiting) == 0 ? waiting : -1;
}
