// The program's sound stream on a PipeWire of the test's own, with the
// program playing alone as on a desktop: the graph's quantum, which every
// turn of the knob waits for, is at most 1024 frames (21.3 ms at 48 kHz),
// and the sound plays without a gap. The only other client, the recorder
// of the sink, asks for 100 ms, more than the program: the program's own
// latency decides the quantum.

#include "linked_window.h"
#include "media_files.h"
#include "media_player.h"
#include "modal_driver.h"
#include "sink_recording.h"
#include "sound_server.h"
#include "test_main.h"

#include <QMediaPlayer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

constexpr int kLongestQuantumFrames = 1024;
constexpr qint64 kMs = SinkRecording::kRate / 1000;
// The long tone is ffmpeg's sine: amplitude 1/8 of full scale.
constexpr double kToneRms = 32768.0 / 8.0 / 1.41421356;

// Where the first 10 ms window from `from` up to `to` falls below half the
// tone's level, if any.
std::optional<qint64> FirstGap(const SinkRecording& recording, qint64 from, qint64 to) {
  for (qint64 start = from; start + 10 * kMs <= to; start += 10 * kMs)
    if (recording.Rms(start, start + 10 * kMs) < kToneRms / 2) return start;
  return std::nullopt;
}

}  // namespace

class StreamLatencyTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void programAloneOnTheGraph();

 private:
  std::unique_ptr<NullSinkServer> server_;
  MediaFiles media_;
};

void StreamLatencyTest::initTestCase() {
  server_ = std::make_unique<NullSinkServer>(SoundServerKind::PipeWire);
  QVERIFY2(server_->Ready(), qPrintable("PipeWire did not start: " + server_->Log()));
  qputenv("PULSE_SERVER", server_->Address().toLocal8Bit());
}

// Opened in the window and played with the device reading full scale 100
// times a second, the long tone (20 s at 44.1 kHz, its stream's rate)
// plays through; every cycle of the graph over 3 s in its middle is looked
// at, and every 10 ms of the recording from 1 s after the first sound to
// 1 s before the end. (While the sink followed Qt's system clock, correcting
// its skew in whole segments, a gap of 30 to 40 ms came 10 to 15 s into
// most plays on PipeWire.)
void StreamLatencyTest::programAloneOnTheGraph() {
  const QString path = media_.Path(MediaKind::LongWav);
  QVERIFY(!path.isEmpty());
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  SinkRecording recording(*server_, 100);
  QVERIFY2(recording.Started(), qPrintable(recording.Errors()));
  QTimer device;
  connect(&device, &QTimer::timeout, this, [&] { linked.device.Send(SampleBytes(1023)); });
  device.start(10);
  driver.TypeInNextDialog(path);
  form.Button1->click();
  QVERIFY2(form.MediaPlayer1->DeviceID() != 0, qPrintable(driver.BoxTexts().join('\n')));
  const qint64 pressed = recording.Samples();
  form.MediaPlayer1->Button(TMediaButton::Play)->click();
  QTRY_VERIFY_WITH_TIMEOUT(recording.FirstAbove(pressed, 2000), 10000);
  const qint64 sounding = *recording.FirstAbove(pressed, 2000);
  QCOMPARE(server_->StreamsPlaying(), 1);
  QTest::qWait(8000);
  const std::optional<int> quantum = server_->LongestQuantumFrames(3000);
  QVERIFY2(quantum, qPrintable("no cycle of the graph seen: " + server_->Log()));
  QVERIFY2(*quantum <= kLongestQuantumFrames,
           qPrintable(QString("the graph ran at %1 frames").arg(*quantum)));
  QTRY_COMPARE_WITH_TIMEOUT(form.MediaPlayer1->Player()->mediaStatus(), QMediaPlayer::EndOfMedia,
                            20000);
  const qint64 end = sounding + (kLongWavMs - 1000) * kMs;
  QTRY_VERIFY_WITH_TIMEOUT(recording.Samples() >= end, 5000);
  const std::optional<qint64> gap = FirstGap(recording, sounding + 1000 * kMs, end);
  QVERIFY2(!gap, qPrintable(QString("a gap %1 ms after the first sound")
                                .arg((gap.value_or(0) - sounding) / kMs)));
  QCOMPARE(driver.Boxes().size(), 0);
}

PELK_UI_TEST_MAIN(StreamLatencyTest)
#include "test_stream_latency.moc"
