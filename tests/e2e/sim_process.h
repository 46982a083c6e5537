#pragma once
// The simulator as a separate process, and the far end of its line opened as
// the program opens it, for the tests of the simulator itself.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class SimProcess {
 public:
  ~SimProcess();
  // Starts the simulator and waits for the path of its far end.
  bool Start(const QStringList& arguments);
  QString FarEndPath() const { return farEndPath_; }
  QProcess& Process() { return process_; }
  // Waits for the next line of standard output; empty after `timeoutMs`.
  QString NextLine(int timeoutMs = 5000);
  // Sends `signalNumber` and waits for the exit; its exit code, -1 if none.
  int StopWith(int signalNumber, int timeoutMs = 10000);

 private:
  QProcess process_;
  QString farEndPath_;
};

class FarEnd {
 public:
  explicit FarEnd(const QString& path);  // raw, as a serial port is opened
  ~FarEnd();
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Reads until `count` samples have arrived or `timeoutMs` passed.
  std::vector<std::uint16_t> ReadSamples(std::size_t count, int timeoutMs);
  void Send(const QByteArray& bytes);

 private:
  int fd_ = -1;
  QByteArray unread_;  // arrived, not yet handed out as samples
};

// How far `samples` are from counting up by one (wrapping at 65536): the
// number of places where a sample is not the one before plus one.
std::size_t BreaksInCount(const std::vector<std::uint16_t>& samples);
