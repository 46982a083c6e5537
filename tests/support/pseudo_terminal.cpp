/*
 * Opens a pseudo-terminal pair and moves the device's bytes through its master end. The
 * constructor makes the line raw before the slave's path can be handed out, and holds a slave
 * descriptor of its own until destruction. Hanging up closes only the master, so the two ends have
 * separate lifetimes.
 */
#include "pseudo_terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal() {
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::abort();
  }
  // Raw on both sides, so that every byte value passes unchanged.
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  // While this stays open, the program may close and reopen its end without the master seeing a
  // hangup.
  slaveKeeper_ = slave;
  slavePath_ = QString::fromLocal8Bit(name);
}

void PseudoTerminal::EndExclusiveMode() { ::ioctl(slaveKeeper_, TIOCNXCL); }

PseudoTerminal::~PseudoTerminal() {
  if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
  CloseMaster();
}

void PseudoTerminal::Send(const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::perror("write to pseudo-terminal");
      return;
    }
    // A write may take only part: if 4 of 10 bytes go, the next round starts at offset 4.
    done += n;
  }
}

QByteArray PseudoTerminal::Receive(int timeoutMs) {
  QByteArray got;
  pollfd pfd{master_, POLLIN, 0};
  int wait = timeoutMs;
  while (::poll(&pfd, 1, wait) > 0 && (pfd.revents & POLLIN)) {
    char chunk[256];
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, n);
    wait = 50;  // the rest of a burst follows closely
  }
  return got;
}

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  // Lets a later call, such as the destructor's after a hangup, close nothing.
  master_ = -1;
}

void MapPortTo(const QString& portName, const QString& devicePath) {
  qputenv(("PELK_VORNA_" + portName).toLocal8Bit().constData(), devicePath.toLocal8Bit());
}
