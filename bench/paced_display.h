#pragma once
// A prototype of the display change proposed for the window, measured
// against the window as it stands: every notification still consumes every
// waiting sample at once, but the text box, the bar and the volume are set
// at most once per screen refresh, always from the newest sample. A reading
// after a quiet spell is shown at once; readings closer together than a
// refresh wait for the next one, and only the newest of them is shown.
//
// With `holdReceiving`, the port's read notification is also switched off
// from one refresh to the next, so the process wakes once per refresh
// instead of once per sample; at the refresh everything waiting is read and
// the newest shown, which the device sent at most one sample time earlier.
//
// It drives the real window's controls and sample reader; only the window's
// own handler is replaced. (Holding reaches into the serial port's read
// notifier, which a real change would do inside TComPort.)

#include "reading.h"
#include "sample_reader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QSocketNotifier;
class TForm1;

class FramePacedDisplay : public QObject {
 public:
  FramePacedDisplay(TForm1& form, TSampleReader& reader, bool holdReceiving);

 private:
  void Take();
  void Show();
  void NextFrame();

  TForm1& form_;
  TSampleReader& reader_;
  QSocketNotifier* receiving_ = nullptr;  // set only when holding
  QTimer nextFrame_;
  QElapsedTimer sinceShown_;
  std::optional<TRawSample> newest_;
  int frameMs_ = 16;
};
