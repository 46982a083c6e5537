#pragma once
// Watches what the program sends on the line and prints one line on standard
// output for each byte: "LED on", "LED off", or the unexpected byte in hex.

#include <QObject>

class QSocketNotifier;

class CommandMonitor : public QObject {
  Q_OBJECT

 public:
  explicit CommandMonitor(int lineFd, QObject* parent = nullptr);

 private:
  void ReadCommands();

  int lineFd_;
  QSocketNotifier* notifier_;
};
