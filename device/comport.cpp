#include "comport.h"

#include "comport_error.h"
#include "port_settings.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// QSerialPort keeps no OS error number. errno right after a failed open is
// that of the failing system call, except where QSerialPort refused before
// calling the system: a missing device (found again with stat) and a lock
// file held by another opener.
int OpenErrorCode(const QString& path, QSerialPort::SerialPortError error, int errnoAfterOpen) {
  const QByteArray file = path.toLocal8Bit();
  struct stat info {};
  if (::stat(file.constData(), &info) != 0) return errno;
  if (error == QSerialPort::PermissionError)
    return ::access(file.constData(), R_OK | W_OK) != 0 ? errno : EBUSY;
  return errnoAfterOpen != 0 ? errnoAfterOpen : EIO;
}

// The error number of a line that failed a transfer: a hung-up line (the
// device gone) fails every request with its own number, usually EIO.
int LineErrorCode(int fd, int fallback) {
  int queued = 0;
  return fd >= 0 && ::ioctl(fd, TIOCOUTQ, &queued) != 0 ? errno : fallback;
}

// Errors of a line whose device has gone away.
bool IsDeviceGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

// Holds DTR and RTS off. A device without modem lines (a pseudo-terminal)
// has nothing to switch, which is not an error.
bool ClearModemLines(int fd) {
  const int lines = TIOCM_DTR | TIOCM_RTS;
  return ::ioctl(fd, TIOCMBIC, &lines) == 0 || errno == ENOTTY || errno == EINVAL;
}

}  // namespace

QString DevicePathForPort(const QString& portName) {
  const QByteArray mapped = qgetenv(("PELK_VORNA_" + portName).toLocal8Bit().constData());
  return mapped.isEmpty() ? "/dev/" + portName : QString::fromLocal8Bit(mapped);
}

TComPort::TComPort(QObject* parent) : QObject(parent), port_(new QSerialPort(this)) {
  connect(port_, &QSerialPort::readyRead, this, &TComPort::HandleReadyRead);
  connect(port_, &QSerialPort::errorOccurred, this,
          [this](QSerialPort::SerialPortError error) { HandleError(error); });
  pacing_.setTimerType(Qt::PreciseTimer);
  pacing_.setInterval(0);
  connect(&pacing_, &QTimer::timeout, this, &TComPort::PacedLook);
}

TComPort::~TComPort() {
  try {
    Close();
  } catch (const EComPort&) {
    // Nothing is left to report to at destruction; the port is released.
  }
}

bool TComPort::Connected() const { return port_->isOpen(); }

void TComPort::Open() {
  if (Connected()) return;
  const QString path = DevicePathForPort(portName_);
  port_->setPortName(path);
  errno = 0;
  if (!port_->open(QIODevice::ReadWrite)) {
    const int errnoAfterOpen = errno;
    throw EComPort(ComPortMessages::kOpenFailed, OpenErrorCode(path, port_->error(), errnoAfterOpen));
  }
  lostDeviceCloseQueued_ = false;
  try {
    ApplyLineSettings();
  } catch (const EComPort&) {
    port_->close();
    throw;
  }
}

// The kernel's queues have fixed sizes, so they need no step; QSerialPort
// opens the descriptor non-blocking with VMIN and VTIME 0, which gives reads
// that return at once. DTR and RTS go off last: setting a speed on a line
// left at speed zero raises both again.
void TComPort::ApplyLineSettings() {
  errno = 0;
  const bool applied = port_->setBaudRate(PortSettings::kBaudRate) &&
                       port_->setDataBits(PortSettings::kDataBits) &&
                       port_->setParity(PortSettings::kParity) &&
                       port_->setStopBits(PortSettings::kStopBits) &&
                       port_->setFlowControl(PortSettings::kFlowControl);
  if (!applied) throw EComPort(ComPortMessages::kStateFailed, errno != 0 ? errno : EIO);
  if (!ClearModemLines(port_->handle())) throw EComPort(ComPortMessages::kStateFailed, errno);
}

void TComPort::Close() {
  lostDeviceCloseQueued_ = false;
  pacing_.stop();
  if (!Connected()) return;
  const int purgeError = ::tcflush(port_->handle(), TCIOFLUSH) == 0 ? 0 : errno;
  port_->close();
  emit Closed();
  // A device that has gone away cannot be purged; its link closes quietly.
  if (purgeError != 0 && !IsDeviceGone(purgeError))
    throw EComPort(ComPortMessages::kPurgeFailed, purgeError);
}

qint64 TComPort::InputCount() const {
  if (!Connected()) return 0;
  return port_->bytesAvailable() + (pacing_.isActive() ? QueuedInLine() : 0);
}

// While paced, QSerialPort's buffer holds only bytes older than those in the
// line, so it is drained first and the line read after. Emptying its buffer
// turns its read notification back on, which pacing keeps off.
qint64 TComPort::Read(char* buffer, qint64 count) {
  if (!Connected() || count <= 0) return 0;
  if (!pacing_.isActive()) return qMax<qint64>(port_->read(buffer, count), 0);
  if (const qint64 buffered = port_->bytesAvailable(); buffered > 0) {
    const qint64 got = port_->read(buffer, qMin(count, buffered));
    SetReadNotification(false);
    return qMax<qint64>(got, 0);
  }
  return ReadLine(buffer, count);
}

// Reads the descriptor itself; a failure other than "nothing waiting" means
// the device has gone away (EIO from a pseudo-terminal's controlling side
// whose far side has closed). A line hung up reads as empty instead: the
// next look finds nothing and hands it to QSerialPort, which reports it.
qint64 TComPort::ReadLine(char* buffer, qint64 count) {
  for (;;) {
    const ssize_t got = ::read(port_->handle(), buffer, std::size_t(count));
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) QueueLostDeviceClose();
    return 0;
  }
}

qint64 TComPort::QueuedInLine() const {
  int queued = 0;
  return ::ioctl(port_->handle(), FIONREAD, &queued) == 0 ? queued : 0;
}

qint64 TComPort::WriteStr(const std::string& text) {
  if (!Connected()) throw EComPort(ComPortMessages::kWriteFailed, EBADF);
  const auto size = static_cast<qint64>(text.size());
  QDeadlineTimer deadline(PortSettings::kWriteTimeoutPerByteMs * size +
                          PortSettings::kWriteTimeoutConstantMs);
  // QSerialPort reads while it waits and would announce arrivals from inside
  // this call; the window's handlers must not run inside one another.
  holdingNotifications_ = true;
  const auto releaseNotifications = qScopeGuard([this] { ReleaseNotifications(); });
  port_->clearError();
  if (port_->write(text.data(), size) != size)
    throw EComPort(ComPortMessages::kWriteFailed, LineErrorCode(port_->handle(), EIO));
  while (port_->bytesToWrite() > 0) {
    if (port_->waitForBytesWritten(int(deadline.remainingTime()))) continue;
    if (port_->error() == QSerialPort::TimeoutError) {
      port_->clear(QSerialPort::Output);  // a late LED command would mislead
      throw EComPort(ComPortMessages::kWriteFailed, ETIMEDOUT);
    }
    throw EComPort(ComPortMessages::kWriteFailed, LineErrorCode(port_->handle(), EIO));
  }
  return size;
}

void TComPort::SetNotificationInterval(int milliseconds) {
  pacing_.setInterval(qMax(0, milliseconds));
  if (pacing_.interval() == 0) StopPacing();
}

void TComPort::HandleReadyRead() {
  if (holdingNotifications_) {
    notificationHeld_ = true;
    return;
  }
  if (pacing_.isActive()) return;  // the next look announces it
  const qint64 waiting = InputCount();
  if (waiting <= 0) return;
  if (pacing_.interval() > 0) StartPacing();
  emit RxChar(static_cast<int>(qMin<qint64>(waiting, INT_MAX)));
}

// Arrivals are announced at once, then looked for once per interval for as
// long as they keep coming: one wake-up per interval instead of one per
// arrival plus one for the pause.
void TComPort::StartPacing() {
  SetReadNotification(false);
  pacing_.start();
}

void TComPort::StopPacing() {
  pacing_.stop();
  SetReadNotification(true);
}

// A look that finds nothing hands the line back to the read notification,
// so the first arrival after a quiet spell is announced as it comes.
void TComPort::PacedLook() {
  if (!Connected()) return pacing_.stop();
  const qint64 waiting = InputCount();
  if (waiting <= 0) return StopPacing();
  emit RxChar(static_cast<int>(qMin<qint64>(waiting, INT_MAX)));
}

// QSerialPort offers no call to pause its read notification, which it keeps
// as a child of its own; without one, arrivals are also announced by it,
// which costs only wake-ups.
void TComPort::SetReadNotification(bool enabled) {
  if (!Connected()) return;
  for (QSocketNotifier* notifier : port_->findChildren<QSocketNotifier*>())
    if (notifier->type() == QSocketNotifier::Read) notifier->setEnabled(enabled);
}

void TComPort::ReleaseNotifications() {
  holdingNotifications_ = false;
  if (!notificationHeld_) return;
  notificationHeld_ = false;
  QMetaObject::invokeMethod(this, &TComPort::HandleReadyRead, Qt::QueuedConnection);
}

void TComPort::HandleError(int error) {
  if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError) QueueLostDeviceClose();
}

// Qt 6.4 keeps a hung-up port open and repeats the error on every pass of
// the event loop; the port is closed from the loop, outside the call that
// found the fault.
void TComPort::QueueLostDeviceClose() {
  if (lostDeviceCloseQueued_ || !Connected()) return;
  lostDeviceCloseQueued_ = true;
  QTimer::singleShot(0, this, &TComPort::CloseLostDevice);
}

void TComPort::CloseLostDevice() {
  if (!lostDeviceCloseQueued_) return;
  lostDeviceCloseQueued_ = false;
  try {
    Close();
  } catch (const EComPort&) {
    // Released all the same; the device's absence is reported by DeviceLost.
  }
  emit DeviceLost();
}
