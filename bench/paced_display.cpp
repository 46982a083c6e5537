/*
 * Takes over the window's reading signal and limits how often its controls change. An arriving
 * sample goes into a one-sample slot; it is shown at once if a frame time has passed since the
 * last showing, otherwise a single-shot timer shows whatever is newest when it fires. Showing
 * empties the slot, so a timer that finds nothing new changes nothing.
 */
#include "paced_display.h"

#include "comport.h"
#include "main.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSerialPort>
#include <QSocketNotifier>
#include <cmath>

namespace {

QSocketNotifier* ReadNotifierOf(TComPort& port) {
  const auto* serial = port.findChild<QSerialPort*>();
  if (serial == nullptr) return nullptr;
  for (QSocketNotifier* notifier : serial->findChildren<QSocketNotifier*>())
    if (notifier->type() == QSocketNotifier::Read) return notifier;
  return nullptr;
}

}  // namespace

FramePacedDisplay::FramePacedDisplay(TForm1& form, TSampleReader& reader, bool holdReceiving)
    : QObject(&form), form_(form), reader_(reader) {
  // Rounded down to whole milliseconds: 60 Hz gives 16. Without a usable screen rate the default
  // stays.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() > 1)
    frameMs_ = int(std::floor(1000.0 / screen->refreshRate()));
  if (holdReceiving) receiving_ = ReadNotifierOf(*form_.ComPort1);
  nextFrame_.setSingleShot(true);
  nextFrame_.setTimerType(Qt::PreciseTimer);
  connect(&nextFrame_, &QTimer::timeout, this, &FramePacedDisplay::NextFrame);
  // The form's own handler must go first, or it would compete for the same samples.
  QObject::disconnect(form_.ComPort1, &TComPort::RxChar, &form_, nullptr);
  connect(form_.ComPort1, &TComPort::RxChar, this, &FramePacedDisplay::Take);
}

void FramePacedDisplay::Take() {
  if (const auto sample = reader_.TakeNewest()) newest_ = sample;
  if (newest_ && !nextFrame_.isActive()) {
    // Before the first showing a full frame counts as elapsed. If 5 of 16 ms have passed, the
    // timer below gets the remaining 11.
    qint64 since = sinceShown_.isValid() ? sinceShown_.elapsed() : frameMs_;
    if (since >= frameMs_) {
      Show();
      since = 0;
    }
    nextFrame_.start(int(frameMs_ - since));
  }
  // Reading switched the notification back on. Reading again before the
  // next refresh would only wake the process for values nobody can see.
  if (receiving_ != nullptr && nextFrame_.isActive()) receiving_->setEnabled(false);
}

// The refresh is due: what has arrived is read, and the newest shown.
void FramePacedDisplay::NextFrame() {
  if (receiving_ != nullptr) receiving_->setEnabled(true);
  if (const auto sample = reader_.TakeNewest()) newest_ = sample;
  Show();
}

void FramePacedDisplay::Show() {
  if (!newest_) return;
  const TReading reading = DecodeSample(newest_->First, newest_->Second);
  newest_.reset();
  sinceShown_.start();
  const QString text = QString::fromStdString(reading.VoltText);
  if (form_.Edit1->text() != text) form_.Edit1->setText(text);
  const int position = BarPositionForLevel(reading.Level);
  if (form_.ProgressBar1->value() != position) form_.ProgressBar1->setValue(position);
  // Uses the bar's value rather than `position`, because QProgressBar ignores values outside its
  // range.
  SetMediaVolume(form_.MediaPlayer1, VolumeForPosition(form_.ProgressBar1->value()));
}
