#pragma once
// The link's fixed settings. The program has no way to choose another port
// or change a setting while it runs.

#include <QSerialPort>
#include <QString>

namespace PortSettings {
inline constexpr const char* kPortName = "COM15";
inline constexpr qint32 kBaudRate = 19200;
inline constexpr auto kDataBits = QSerialPort::Data8;
inline constexpr auto kParity = QSerialPort::NoParity;
inline constexpr auto kStopBits = QSerialPort::OneStop;
inline constexpr auto kFlowControl = QSerialPort::NoFlowControl;
// Bounded wait for a write: this much per byte plus a constant.
inline constexpr int kWriteTimeoutPerByteMs = 100;
inline constexpr int kWriteTimeoutConstantMs = 1000;
}  // namespace PortSettings

// The device file that stands for a port name: the environment variable
// PELK_VORNA_<name> when set (PELK_VORNA_COM15 for COM15), else /dev/<name>,
// which a udev rule or a symlink makes for a real adapter.
QString DevicePathForPort(const QString& portName);
