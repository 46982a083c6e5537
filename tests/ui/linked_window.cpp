#include "linked_window.h"

#include <QFile>

QByteArray SampleBytes(quint16 raw) {
  QByteArray bytes;
  bytes.append(char(raw >> 8));
  bytes.append(char(raw & 0xff));
  return bytes;
}

// The port's lock file is named after the path opened, and the folder of
// lock files is shared by every user: a link of the window's own keeps its
// lock apart from a stale one that a killed program left for the same
// pseudo-terminal, which a user other than that program's may not remove.
LinkedWindow::LinkedWindow(Device present) {
  const QString portPath = portDir.filePath("COM15");
  if (present == Present && !QFile::link(device.SlavePath(), portPath))
    qFatal("cannot link %s to the pseudo-terminal", qPrintable(portPath));
  MapPortTo("COM15", portPath);
  form = std::make_unique<TForm1>();
}

SteadyDevice::SteadyDevice(LinkedWindow& linked) {
  QObject::connect(&timer_, &QTimer::timeout, &timer_,
                   [this, &linked] { linked.device.Send(SampleBytes(value_)); });
}

void SteadyDevice::Read(quint16 value) {
  value_ = value;
  if (!timer_.isActive()) timer_.start(10);
}
