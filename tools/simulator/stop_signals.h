#pragma once
// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal, so that the simulator
// leaves its event loop and cleans up (the symlink, the line) as usual.

#include <QObject>

class QSocketNotifier;

class StopSignals : public QObject {
  Q_OBJECT

 public:
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;

 signals:
  void Received(int signalNumber);

 private:
  static void Handle(int signalNumber);
  void Deliver();

  QSocketNotifier* notifier_;
};
