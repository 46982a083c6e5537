// The latency the program's sound stream asks for, seen where it counts: on
// a PipeWire of the test's own (PELK_TEST_SOUND_SERVER=pipewire), with the
// program playing alone as on a desktop, the graph's quantum, which every
// turn of the knob waits for, is at most 1024 frames (21.3 ms at 48 kHz).
// Nothing else plays or records meanwhile: any other stream's own latency
// would decide the quantum instead.

#include "linked_window.h"
#include "media_files.h"
#include "media_player.h"
#include "modal_driver.h"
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

}  // namespace

class StreamLatencyTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void graphQuantumWithTheProgramAlone();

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
// times a second, the long tone (44.1 kHz, its stream's rate) runs the
// graph for 3 s, every cycle of which is looked at.
void StreamLatencyTest::graphQuantumWithTheProgramAlone() {
  const QString path = media_.Path(MediaKind::LongWav);
  QVERIFY(!path.isEmpty());
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  QTimer device;
  connect(&device, &QTimer::timeout, this, [&] { linked.device.Send(SampleBytes(1023)); });
  device.start(10);
  driver.TypeInNextDialog(path);
  form.Button1->click();
  QVERIFY2(form.MediaPlayer1->DeviceID() != 0, qPrintable(driver.BoxTexts().join('\n')));
  form.MediaPlayer1->Button(TMediaButton::Play)->click();
  QTRY_COMPARE(form.MediaPlayer1->Player()->playbackState(), QMediaPlayer::PlayingState);
  QTRY_VERIFY_WITH_TIMEOUT(server_->StreamsPlaying() == 1, 10000);
  QTest::qWait(500);  // the graph settles on the stream's latency
  const std::optional<int> quantum = server_->LongestQuantumFrames(3000);
  QVERIFY2(quantum, qPrintable("no cycle of the graph seen: " + server_->Log()));
  QVERIFY2(*quantum <= kLongestQuantumFrames,
           qPrintable(QString("the graph ran at %1 frames").arg(*quantum)));
  QCOMPARE(form.MediaPlayer1->Player()->playbackState(), QMediaPlayer::PlayingState);
  QCOMPARE(driver.Boxes().size(), 0);
}

PELK_UI_TEST_MAIN(StreamLatencyTest)
#include "test_stream_latency.moc"
