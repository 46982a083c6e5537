#include "pty_line.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

PtyLine::~PtyLine() {
  if (farEndKeeper_ >= 0) ::close(farEndKeeper_);
  if (master_ >= 0) ::close(master_);
}

bool PtyLine::Open(QString* error) {
  char name[256] = {};
  termios raw{};
  ::cfmakeraw(&raw);  // no echo, no line editing, no signals: every byte passes
  if (::openpty(&master_, &farEndKeeper_, name, &raw, nullptr) != 0) {
    *error = QString("cannot open a pseudo-terminal: %1").arg(std::strerror(errno));
    return false;
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(farEndKeeper_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  farEndPath_ = QString::fromLocal8Bit(name);
  return true;
}

// Bytes written to the near end reach the far end's queue a moment later,
// through a kernel worker that a busy machine can hold up: an empty queue
// counts once it has stayed empty for a while, not at the first look.
void PtyLine::WaitUntilTaken(int timeoutMs) const {
  constexpr int kLookMs = 10;
  constexpr int kQuietLooks = 20;
  const QDeadlineTimer deadline(timeoutMs);
  for (int quiet = 0; quiet < kQuietLooks && !deadline.hasExpired();) {
    int waiting = 0;
    if (::ioctl(farEndKeeper_, FIONREAD, &waiting) != 0) return;
    quiet = waiting > 0 ? 0 : quiet + 1;
    QThread::msleep(kLookMs);
  }
}
