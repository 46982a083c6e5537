/*
 * Launches the simulator, takes the first line of its standard output as the path of its far end,
 * and reads that terminal as the program would. A FarEnd puts the line into raw mode and collects
 * the arriving bytes in a buffer, from which ReadSamples cuts 16-bit samples; BreaksInCount then
 * judges their order. Start has to succeed before the path is of use to a FarEnd.
 */
#include "sim_process.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

SimProcess::~SimProcess() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

// A simulator that quits at once prints no path: NextLine then returns an empty string and Start
// false.
bool SimProcess::Start(const QStringList& arguments) {
  process_.start(PELK_VORNA_SIM, arguments);
  if (!process_.waitForStarted(10000)) return false;
  farEndPath_ = NextLine(10000);
  return farEndPath_.startsWith("/dev/");
}

QString SimProcess::NextLine(int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!process_.canReadLine()) {
    if (deadline.hasExpired() || !process_.waitForReadyRead(int(deadline.remainingTime())))
      return process_.canReadLine() ? QString::fromLocal8Bit(process_.readLine()).trimmed() : QString();
  }
  return QString::fromLocal8Bit(process_.readLine()).trimmed();
}

int SimProcess::StopWith(int signalNumber, int timeoutMs) {
  ::kill(pid_t(process_.processId()), signalNumber);
  // Death by a signal is no normal exit, so SIGKILL gives -1.
  if (!process_.waitForFinished(timeoutMs) || process_.exitStatus() != QProcess::NormalExit)
    return -1;
  return process_.exitCode();
}

FarEnd::FarEnd(const QString& path) {
  fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  termios raw{};
  ::tcgetattr(fd_, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(fd_, TCSANOW, &raw);  // TCSANOW: keeps what has already arrived
}

FarEnd::~FarEnd() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::uint16_t> FarEnd::ReadSamples(std::size_t count, int timeoutMs) {
  std::vector<std::uint16_t> samples;
  const QDeadlineTimer deadline(timeoutMs);
  while (samples.size() < count) {
    qsizetype used = 0;
    // Takes whole pairs, high byte first: 0x02 0xBC makes 700. Of five unread bytes the fifth
    // stays for the next read.
    for (; used + 1 < unread_.size() && samples.size() < count; used += 2)
      samples.push_back(std::uint16_t(std::uint8_t(unread_[used]) << 8 | std::uint8_t(unread_[used + 1])));
    unread_.remove(0, used);
    if (samples.size() == count || deadline.hasExpired()) break;
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, int(qMin<qint64>(deadline.remainingTime(), 100))) <= 0) continue;
    char chunk[65536];
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got > 0) unread_.append(chunk, got);
  }
  return samples;
}

void FarEnd::Send(const QByteArray& bytes) {
  [[maybe_unused]] const ssize_t written = ::write(fd_, bytes.constData(), size_t(bytes.size()));
}

std::size_t BreaksInCount(const std::vector<std::uint16_t>& samples) {
  std::size_t breaks = 0;
  // The cast lets 0 follow 65535 without a break; fewer than two samples give 0.
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (samples[i] != std::uint16_t(samples[i - 1] + 1)) ++breaks;
  return breaks;
}
