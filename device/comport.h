#pragma once
// The serial port component: one port, opened and closed by the window,
// delivering a notification on the user-interface thread when bytes arrive,
// at most once per notification interval. A thin layer over QSerialPort that
// adds the fixed settings, the link's error messages with the OS error
// number, a bounded write, the pacing, and a quiet close when the device
// disappears.

#include <QObject>
#include <QString>
#include <QTimer>
#include <string>

class QSerialPort;
class QSocketNotifier;

class TComPort : public QObject {
  Q_OBJECT

 public:
  explicit TComPort(QObject* parent = nullptr);
  ~TComPort() override;

  void SetPort(const QString& portName) { portName_ = portName; }
  QString Port() const { return portName_; }

  // Opens the port with the fixed settings; does nothing if already open.
  // Throws EComPort and leaves the port closed on failure.
  void Open();
  // Discards what is queued and releases the port; does nothing if closed.
  // Throws EComPort if discarding failed (the port is released all the same).
  void Close();
  bool Connected() const;

  // Bytes waiting to be read.
  qint64 InputCount() const;
  // Copies up to `count` waiting bytes into `buffer` and returns at once.
  qint64 Read(char* buffer, qint64 count);
  // Writes `text` and waits until it has gone out, at most 100 ms per byte
  // plus 1000 ms. Throws EComPort on failure or time-out, and when closed.
  // Arrivals meanwhile are announced by RxChar after it has returned.
  qint64 WriteStr(const std::string& text);

  // The shortest time between two RxChar, for a reader that needs the line
  // only at its own pace (a display's refresh); 0, the default, announces
  // every arrival. While bytes keep coming the port looks at the line once
  // per interval, letting them wait in the kernel's queue meanwhile; the
  // first arrival after a quiet interval is announced at once.
  void SetNotificationInterval(int milliseconds);
  int NotificationInterval() const { return pacing_.interval(); }
  // True while arrivals are looked for once per interval rather than
  // announced as they come.
  bool Pacing() const { return pacing_.isActive(); }

 signals:
  // Bytes have arrived; `count` of them are waiting (at least 1).
  void RxChar(int count);
  // The port was closed, by Close() or because the device went away.
  void Closed();
  // The device went away while open; the port has been closed quietly.
  void DeviceLost();

 private:
  void ApplyLineSettings();
  void HandleReadyRead();
  void ReleaseNotifications();
  void HandleError(int error);
  void QueueLostDeviceClose();
  void CloseLostDevice();
  void StartPacing();
  void StopPacing();
  void PacedLook();
  qint64 ReadLine(char* buffer, qint64 count);
  qint64 QueuedInLine() const;
  void SetReadNotification(bool enabled);

  QString portName_;
  QSerialPort* port_;
  bool lostDeviceCloseQueued_ = false;
  bool holdingNotifications_ = false;  // while a write waits
  bool notificationHeld_ = false;      // bytes arrived meanwhile
  // Runs while bytes keep arriving; QSerialPort's read notification is off
  // meanwhile, and reads go straight to the line.
  QTimer pacing_;
};
