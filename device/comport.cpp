#include "comport.h"

#include "comport_error.h"
#include "port_settings.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QTimer>

#include <cerrno>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// QSerialPort keeps no OS error number, so the number for a failed open is
// found again with system calls of our own, in the order the open would fail.
int OpenErrorCode(const QString& path, QSerialPort::SerialPortError error) {
  const QByteArray file = path.toLocal8Bit();
  struct stat info {};
  if (::stat(file.constData(), &info) != 0) return errno;
  if (::access(file.constData(), R_OK | W_OK) != 0) return errno;
  if (!S_ISCHR(info.st_mode)) return ENOTTY;
  if (error == QSerialPort::PermissionError) return EBUSY;  // locked by another opener
  return EIO;
}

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
  if (!port_->open(QIODevice::ReadWrite))
    throw EComPort(ComPortMessages::kOpenFailed, OpenErrorCode(path, port_->error()));
  lostDeviceCloseQueued_ = false;
  try {
    ApplyLineSettings();
  } catch (const EComPort&) {
    port_->close();
    throw;
  }
}

// The kernel's queues have fixed sizes and reads never block on a
// non-blocking descriptor, so queue sizes and read time-outs need no step.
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
  if (purgeError != 0) throw EComPort(ComPortMessages::kPurgeFailed, purgeError);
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
  lastOsError_ = 0;
  if (port_->write(text.data(), size) != size)
    throw EComPort(ComPortMessages::kWriteFailed, lastOsError_ != 0 ? lastOsError_ : EIO);
  while (Connected() && port_->bytesToWrite() > 0) {
    if (deadline.hasExpired() || !port_->waitForBytesWritten(int(deadline.remainingTime()))) {
      const int code = lastOsError_ != 0 ? lastOsError_ : ETIMEDOUT;
      if (Connected()) port_->clear(QSerialPort::Output);  // a late LED command would mislead
      throw EComPort(ComPortMessages::kWriteFailed, code);
    }
  }
  if (!Connected()) throw EComPort(ComPortMessages::kWriteFailed, lastOsError_ ? lastOsError_ : EIO);
  return size;
}

void TComPort::HandleReadyRead() {
  const qint64 waiting = port_->bytesAvailable();
  if (waiting > 0) emit RxChar(static_cast<int>(qMin<qint64>(waiting, INT_MAX)));
}

void TComPort::HandleError(int error) {
  if (error == QSerialPort::NoError) return;
  lastOsError_ = errno;  // QSerialPort has just read it to make its message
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
    // Purging a vanished device may fail; it is released all the same.
  }
  emit DeviceLost();
}
