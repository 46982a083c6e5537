#pragma once
// A real pseudo-terminal standing in for the device: the program opens the
// far end (SlavePath) as its serial port, the test plays the device on the
// master side.

#include <QByteArray>
#include <QString>

class PseudoTerminal {
 public:
  PseudoTerminal();  // opens a pair; aborts the test run if it cannot
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  QString SlavePath() const { return slavePath_; }
  int MasterFd() const { return master_; }

  // Writes all of `bytes` to the program's side (as the device sends them).
  void Send(const QByteArray& bytes);
  // Reads what the program wrote, waiting up to `timeoutMs` for the first byte
  // and briefly for more.
  QByteArray Receive(int timeoutMs = 2000);
  // Hangs up: the program's side then sees the device gone.
  void CloseMaster();
  // A device's exclusive mode (TIOCEXCL, which QSerialPort sets) ends at its
  // last close. Here the slave side stays open for the whole test, so an
  // opener killed before it could end the mode leaves the line exclusive,
  // which only root's opens pass. Ends it as that last close would.
  void EndExclusiveMode();

 private:
  int master_ = -1;
  int slaveKeeper_ = -1;  // keeps the slave side alive until the program opens it
  QString slavePath_;
};

// Points the fixed port name at `devicePath` for this process.
void MapPortTo(const QString& portName, const QString& devicePath);
