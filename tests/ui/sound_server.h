#pragma once
// A PulseAudio server of the test's own with one null sink: sound goes
// somewhere real without a sound card. It lives in a temporary runtime
// folder and is stopped with the fixture, or with the test process should
// that end first.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

class NullSinkServer {
 public:
  NullSinkServer();  // starts the server and waits, bounded, until it answers
  ~NullSinkServer();
  NullSinkServer(const NullSinkServer&) = delete;
  NullSinkServer& operator=(const NullSinkServer&) = delete;

  bool Ready() const { return ready_; }
  // The server's address for PULSE_SERVER.
  QString Address() const { return "unix:" + dir_.filePath("native"); }
  // The source that hears what the sink plays.
  static QString MonitorSource() { return "pelk_test_sink.monitor"; }
  qint64 ProcessId() const { return server_.processId(); }
  // What the server said, for a failure message.
  QString Log() const;
  // Streams now playing into the server's sink.
  int StreamsPlaying() const;
  // The volume in dB the server gives the first stream playing (-inf when
  // it is silenced), as the desktop's mixer shows it; none without a stream.
  std::optional<double> StreamVolumeDb() const;

 private:
  bool Answers() const;

  QTemporaryDir dir_;
  QProcess server_;
  bool ready_ = false;
};

// Ends a helper process: asked first, then killed, each wait bounded.
void StopProcess(QProcess& process);
