// The program's sound stream on the sound server PELK_TEST_SOUND_SERVER
// chooses (PulseAudio, or PipeWire with its PulseAudio server): a 1 kHz
// tone opened in the window plays for a while, the device reading full
// scale 960 times a second, and the bench reports
//   - the longest quantum PipeWire's graph ran at meanwhile (nothing else
//     in the graph asks for less: the recorder asks for 100 ms),
//   - dropouts: runs of 10 ms in the sink's recording below half the
//     tone's level, which an underrun leaves,
//   - CPU: this process (the program's window, reading and playback) and
//     the server's processes, in % of one core over the playing time.
// With --pipeline BUFFER_US it plays a bare GStreamer pipeline into a
// pulsesink with that buffer time (and 10 ms requests) instead: the cost
// of the buffer times alone.
//
//   pelk-bench-stream [--seconds N] [--pipeline BUFFER_US]
//
// Prints one tab-separated line:
//   label server seconds quantum-frames dropouts program-cpu-% server-cpu-%

#include "application.h"
#include "linked_window.h"
#include "media_player.h"
#include "modal_driver.h"
#include "sink_recording.h"
#include "sound_server.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gst/gst.h>

#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kReadingsPerSecond = 960;
constexpr qint64 kWindow = SinkRecording::kRate / 100;  // 10 ms
// ffmpeg's sine source: amplitude 1/8 of full scale.
constexpr double kToneRms = 32768.0 / 8.0 / 1.41421356;

struct Options {
  int seconds = 180;
  qint64 pipelineBufferUs = 0;  // 0: the program
};

Options Parse(const QStringList& arguments) {
  Options options;
  for (int index = 1; index + 1 < arguments.size(); index += 2) {
    if (arguments[index] == "--seconds") options.seconds = std::max(5, arguments[index + 1].toInt());
    if (arguments[index] == "--pipeline") options.pipelineBufferUs = arguments[index + 1].toLongLong();
  }
  return options;
}

bool WriteTone(const QString& path, int seconds) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                          QString("sine=frequency=1000:sample_rate=48000:duration=%1").arg(seconds),
                          "-ac", "1", "-c:a", "pcm_s16le", path});
  return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// CPU time in seconds: this process's, or the sum of the listed ones'.
double OwnCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ProcessesCpuSeconds(const QList<qint64>& ids) {
  double seconds = 0.0;
  for (const qint64 id : ids) {
    QFile stat(QString("/proc/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 12) seconds += (fields[11].toDouble() + fields[12].toDouble()) / sysconf(_SC_CLK_TCK);
  }
  return seconds;
}

// Runs of 10 ms windows below half the tone's level, from `from` to `to`;
// where each began and how long it lasted goes to stderr.
int Dropouts(const SinkRecording& recording, qint64 from, qint64 to) {
  int runs = 0;
  qint64 runStart = -1;
  for (qint64 start = from; start + kWindow <= to; start += kWindow) {
    const bool low = recording.Rms(start, start + kWindow) < kToneRms / 2;
    if (low && runStart < 0) runStart = start;
    if (low || runStart < 0) continue;
    ++runs;
    std::fprintf(stderr, "dropout %.2f s into the measure, %lld ms\n",
                 double(runStart - from) / SinkRecording::kRate,
                 static_cast<long long>((start - runStart) * 1000 / SinkRecording::kRate));
    runStart = -1;
  }
  return runs + (runStart >= 0);
}

// The device on the window's port: as many readings of full scale as are
// due at 960 a second, every millisecond.
class PacedDevice {
 public:
  explicit PacedDevice(LinkedWindow& linked) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this, &linked] {
      const qint64 due = clock_.elapsed() * kReadingsPerSecond / 1000;
      for (; sent_ < due; ++sent_) linked.device.Send(SampleBytes(1023));
    });
    clock_.start();
    timer_.start(1);
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 sent_ = 0;
};

struct Played {
  std::unique_ptr<LinkedWindow> linked;
  std::unique_ptr<PacedDevice> device;
  GstElement* pipeline = nullptr;
};

bool PlayProgram(Played& played, const QString& path) {
  played.linked = std::make_unique<LinkedWindow>();
  played.device = std::make_unique<PacedDevice>(*played.linked);
  ModalDriver driver;
  driver.TypeInNextDialog(path);
  TForm1& form = *played.linked->form;
  form.Button1->click();
  if (form.MediaPlayer1->DeviceID() == 0) return false;
  form.MediaPlayer1->Button(TMediaButton::Play)->click();
  return true;
}

bool PlayPipeline(Played& played, const QString& path, qint64 bufferUs) {
  const QString description = QString("filesrc location=\"%1\" ! wavparse ! audioconvert ! "
                                      "audioresample ! pulsesink buffer-time=%2 latency-time=10000")
                                  .arg(path).arg(bufferUs);
  played.pipeline = gst_parse_launch(description.toUtf8().constData(), nullptr);
  return played.pipeline != nullptr &&
         gst_element_set_state(played.pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  gst_init(nullptr, nullptr);
  const Options options = Parse(app.arguments());
  NullSinkServer server;
  if (!server.Ready()) {
    std::fprintf(stderr, "the sound server did not start: %s\n", qPrintable(server.Log()));
    return 1;
  }
  qputenv("PULSE_SERVER", server.Address().toLocal8Bit());
  QTemporaryDir folder;
  const QString tone = folder.filePath("tone.wav");
  if (!WriteTone(tone, options.seconds + 20)) return 1;
  SinkRecording recording(server, 100);
  if (!recording.Started()) return 1;
  Played played;
  const qint64 before = recording.Samples();
  if (!(options.pipelineBufferUs > 0 ? PlayPipeline(played, tone, options.pipelineBufferUs)
                                     : PlayProgram(played, tone)))
    return 1;
  QDeadlineTimer heard(10000);
  while (!recording.FirstAbove(before, 2000) && !heard.hasExpired()) QTest::qWait(10);
  QTest::qWait(1000);
  const qint64 from = recording.Samples();
  const double ownStart = OwnCpuSeconds(), serverStart = ProcessesCpuSeconds(server.ProcessIds());
  QElapsedTimer playing;
  playing.start();
  QTest::qWait(options.seconds * 1000);
  const double wall = playing.elapsed() / 1000.0;
  const double own = OwnCpuSeconds() - ownStart;
  const double served = ProcessesCpuSeconds(server.ProcessIds()) - serverStart;
  const qint64 to = recording.Samples();
  const std::optional<int> quantum = server.LongestQuantumFrames(3000);
  if (played.pipeline != nullptr) {
    gst_element_set_state(played.pipeline, GST_STATE_NULL);
    gst_object_unref(played.pipeline);
  }
  const QString label = options.pipelineBufferUs > 0
                            ? QString("bare pipeline, %1 ms buffer").arg(options.pipelineBufferUs / 1000)
                            : QString("program");
  std::printf("%s\t%s\t%d\t%s\t%d\t%.2f\t%.2f\n", qPrintable(label),
              server.Kind() == SoundServerKind::PipeWire ? "PipeWire" : "PulseAudio", options.seconds,
              quantum ? qPrintable(QString::number(*quantum)) : "-", Dropouts(recording, from, to),
              100.0 * own / wall, 100.0 * served / wall);
  return 0;
}
