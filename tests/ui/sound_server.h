#pragma once
// A sound server of the test's own with one null sink: sound goes somewhere
// real without a sound card. It is PulseAudio, or PipeWire with its session
// manager and its PulseAudio server (as Debian's desktop runs it) where
// PELK_TEST_SOUND_SERVER=pipewire; clients speak PulseAudio's protocol to
// either. It lives in a temporary runtime folder of its own, so that servers
// of tests run side by side never meet, and is stopped with the fixture, or
// with the test process should that end first.

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class SoundServerKind { PulseAudio, PipeWire };

// The kind PELK_TEST_SOUND_SERVER names ("pipewire"; PulseAudio otherwise).
SoundServerKind ChosenSoundServer();

class NullSinkServer {
 public:
  NullSinkServer();  // the chosen kind: starts it and waits, bounded, until it answers
  explicit NullSinkServer(SoundServerKind kind);
  ~NullSinkServer();
  NullSinkServer(const NullSinkServer&) = delete;
  NullSinkServer& operator=(const NullSinkServer&) = delete;

  bool Ready() const { return ready_; }
  SoundServerKind Kind() const { return kind_; }
  // The server's address for PULSE_SERVER.
  QString Address() const;
  // The source that hears what the sink plays.
  static QString MonitorSource() { return "pelk_test_sink.monitor"; }
  // The server's first process (PipeWire's graph), and all of them.
  qint64 ProcessId() const;
  QList<qint64> ProcessIds() const;
  // What the server said, for a failure message.
  QString Log() const;
  // Streams now playing into the server's sink.
  int StreamsPlaying() const;
  // The volume in dB the server gives the first stream playing (-inf when
  // it is silenced), as the desktop's mixer shows it; none without a stream.
  std::optional<double> StreamVolumeDb() const;
  // PipeWire only: the longest quantum, in frames at the graph's 48 kHz,
  // that the graph ran at over `ms` of its cycles; none on PulseAudio, or
  // if no cycle was seen.
  std::optional<int> LongestQuantumFrames(int ms) const;
  // The environment the server's own tools run in.
  QProcessEnvironment ToolEnvironment() const;

 private:
  bool Start(const QString& program, const QStringList& arguments);
  void StartPulseAudio();
  void StartPipeWire();
  bool WaitUntil(const std::function<bool()>& condition) const;
  bool Answers() const;
  bool SinkIsDefault() const;

  SoundServerKind kind_;
  QTemporaryDir dir_;
  std::vector<std::unique_ptr<QProcess>> processes_;
  bool ready_ = false;
};

// Ends a helper process: asked first, then killed, each wait bounded.
void StopProcess(QProcess& process);
