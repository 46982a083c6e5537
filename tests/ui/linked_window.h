#pragma once
// The program's window with its serial link on a real pseudo-terminal that
// the test plays the device on, or with no device at all.

#include "main.h"
#include "pseudo_terminal.h"

#include <QByteArray>
#include <QTimer>
#include <QTemporaryDir>

#include <memory>

// The two bytes the device sends for `raw`, high-order byte first.
QByteArray SampleBytes(quint16 raw);

struct LinkedWindow {
  enum Device { Present, Missing };

  explicit LinkedWindow(Device device = Present);

  PseudoTerminal device;
  // Holds the port's device file: a link to the pseudo-terminal, or none.
  QTemporaryDir portDir;
  std::unique_ptr<TForm1> form;
};

// The device as it is while the user works: once it has read a value, it
// sends it every 10 ms.
class SteadyDevice {
 public:
  explicit SteadyDevice(LinkedWindow& linked);
  void Read(quint16 value);
  void Quiet() { timer_.stop(); }  // sends nothing more

 private:
  QTimer timer_;
  quint16 value_ = 0;
};
