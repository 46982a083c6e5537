#include "linked_window.h"

QByteArray SampleBytes(quint16 raw) {
  QByteArray bytes;
  bytes.append(char(raw >> 8));
  bytes.append(char(raw & 0xff));
  return bytes;
}

LinkedWindow::LinkedWindow(Device present) {
  MapPortTo("COM15", present == Present ? device.SlavePath() : emptyDir.filePath("COM15"));
  form = std::make_unique<TForm1>();
}
