/*
 * Maps the fixed port name to a fresh pseudo-terminal and builds ports set to that name. Tests
 * open ProgramSide on the same end of the pair, so it counts the bytes bound for the port without
 * reading them. Line settings and CPU time come straight from the kernel.
 */
#include "link_fixture.h"

#include "comport.h"
#include "port_settings.h"

#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

std::unique_ptr<PseudoTerminal> MappedTerminal() {
  auto terminal = std::make_unique<PseudoTerminal>();
  MapPortTo(PortSettings::kPortName, terminal->SlavePath());
  return terminal;
}

std::unique_ptr<TComPort> FixedNamePort() {
  auto port = std::make_unique<TComPort>();
  port->SetPort(PortSettings::kPortName);
  return port;
}

ProgramSide::ProgramSide(const QString& path)
    : fd_(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

ProgramSide::~ProgramSide() {
  if (fd_ >= 0) ::close(fd_);
}

int ProgramSide::QueuedInput() const {
  int queued = -1;
  // A failed query gives -1, which is below every count from 0 up, so WaitForQueuedInput runs into
  // its timeout instead of reporting success.
  return ::ioctl(fd_, FIONREAD, &queued) == 0 ? queued : -1;
}

bool ProgramSide::WaitForQueuedInput(int count, int timeoutMs) const {
  // Polling the descriptor here would not do: the byte count is what matters,
  // and no event loop may run meanwhile, or the port would read the bytes.
  QElapsedTimer waited;
  waited.start();
  while (QueuedInput() < count) {
    if (waited.hasExpired(timeoutMs)) return false;
    QThread::msleep(5);
  }
  return true;
}

termios LineSettingsOf(int fd) {
  termios settings{};
  ::tcgetattr(fd, &settings);
  return settings;
}

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
