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
  if (!Connected()) return;
  const int purgeError = ::tcflush(port_->handle(), TCIOFLUSH) == 0 ? 0 : errno;
  port_->close();
  emit Closed();
  // A device that has gone away cannot be purged; its link closes quietly.
  if (purgeError != 0 && !IsDeviceGone(purgeError))
    throw EComPort(ComPortMessages::kPurgeFailed, purgeError);
}

qint64 TComPort::InputCount() const { return Connected() ? port_->bytesAvailable() : 0; }

qint64 TComPort::Read(char* buffer, qint64 count) {
  if (!Connected() || count <= 0) return 0;
  return qMax<qint64>(port_->read(buffer, count), 0);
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

void TComPort::HoldReceiving(bool hold) {
  if (QSocketNotifier* notifier = ReadNotifier()) notifier->setEnabled(!hold);
}

// QSerialPort offers no call to pause its read notification, which it keeps
// as a child of its own; without one, holding does nothing and arrivals are
// announced as they come, which costs only wake-ups.
QSocketNotifier* TComPort::ReadNotifier() const {
  if (!Connected()) return nullptr;
  for (QSocketNotifier* notifier : port_->findChildren<QSocketNotifier*>())
    if (notifier->type() == QSocketNotifier::Read) return notifier;
  return nullptr;
}

void TComPort::HandleReadyRead() {
  if (holdingNotifications_) {
    notificationHeld_ = true;
    return;
  }
  const qint64 waiting = InputCount();
  if (waiting > 0) emit RxChar(static_cast<int>(qMin<qint64>(waiting, INT_MAX)));
}

void TComPort::ReleaseNotifications() {
  holdingNotifications_ = false;
  if (!notificationHeld_) return;
  notificationHeld_ = false;
  QMetaObject::invokeMethod(this, &TComPort::HandleReadyRead, Qt::QueuedConnection);
}

void TComPort::HandleError(int error) {
  const bool deviceGone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
  if (!deviceGone || lostDeviceCloseQueued_ || !Connected()) return;
  // Qt 6.4 keeps a hung-up port open and repeats the error on every pass of
  // the event loop; close it from the loop, outside QSerialPort's own call.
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
