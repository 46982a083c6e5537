#pragma once
// Watches the link for a device that stops sending while it stays
// connected, which would leave its last reading looking live for good. Told
// of every arrival, it says Quiet once no sample has come for clearly
// longer than the device's own pace (TDevicePace), and Live at the next
// arrival after that. A closed link is not watched: its loss is reported by
// the link itself.

#include "device_pace.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class TComPort;

class TSilenceWatch : public QObject {
  Q_OBJECT

 public:
  explicit TSilenceWatch(const TComPort& link, QObject* parent = nullptr);

  // Samples (one or more) have arrived just now.
  void Arrived();

 signals:
  // The device has gone quiet: its newest reading no longer counts as live.
  void Quiet();
  // A sample has come after Quiet.
  void Live();

 private:
  void CheckSilence();

  const TComPort& link_;
  TDevicePace pace_;
  QElapsedTimer clock_;  // since the watch was made
  QTimer timer_;         // runs out when the device may have gone quiet
  bool quiet_ = false;
};
