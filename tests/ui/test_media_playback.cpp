// Playback of every kind of file the program should handle, through the
// chosen media backend, run twice by ctest: once with no sound server at
// all, and once with a PulseAudio server of the test's own whose null sink
// takes the sound (PELK_TEST_SOUND=null-sink). Either way the program must
// play to the end without a fault, crash or hang. Into the null sink, what
// is heard from the press of Play is recorded: a file opened in the window
// sounds at the volume of the newest reading from its first sample.

#include "linked_window.h"
#include "media_backend.h"
#include "media_files.h"
#include "media_player.h"
#include "modal_driver.h"
#include "sink_recording.h"
#include "sound_server.h"
#include "test_main.h"

#include <QAudio>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <memory>
#include <optional>

namespace {

// Root mean square of a 16-bit PCM WAV file's samples, 0 .. 32768.
double WavRms(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0.0;
  const QByteArray bytes = file.readAll();
  const qsizetype data = bytes.indexOf("data");
  if (data < 0) return 0.0;
  const qsizetype first = data + 8, count = (bytes.size() - first) / 2;
  double energy = 0.0;
  for (qsizetype index = 0; index < count; ++index) {
    const auto low = quint8(bytes[first + 2 * index]), high = quint8(bytes[first + 2 * index + 1]);
    const double sample = qint16(quint16(low | (high << 8)));
    energy += sample * sample;
  }
  return count > 0 ? std::sqrt(energy / double(count)) : 0.0;
}

// Whether the process still runs; a zombie nobody has reaped yet does not.
bool ProcessRuns(qint64 pid) {
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray fields = stat.readAll();
  const qsizetype afterName = fields.lastIndexOf(')');
  return afterName >= 0 && fields.mid(afterName + 2, 1) != "Z";
}

double GainForKnob(int knob) {
  return QAudio::convertVolume(knob / 1000.0, QAudio::LogarithmicVolumeScale,
                               QAudio::LinearVolumeScale);
}

}  // namespace

Q_DECLARE_METATYPE(MediaKind)
Q_DECLARE_METATYPE(std::optional<quint16>)

class MediaPlaybackTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void backendIsChosen();
  void playsToTheEnd_data();
  void playsToTheEnd();
  void firstSoundAtTheReadingsVolume_data();
  void firstSoundAtTheReadingsVolume();
  void serverEndsWithAnAbortedTest();

 private:
  std::unique_ptr<NullSinkServer> server_;
  MediaFiles media_;
};

void MediaPlaybackTest::initTestCase() {
  if (qEnvironmentVariable("PELK_TEST_SOUND") != "null-sink") return;
  server_ = std::make_unique<NullSinkServer>();
  QVERIFY2(server_->Ready(), qPrintable("PulseAudio did not start: " + server_->Log()));
  qputenv("PULSE_SERVER", server_->Address().toLocal8Bit());
}

void MediaPlaybackTest::backendIsChosen() {
  QCOMPARE(qEnvironmentVariable("QT_MEDIA_BACKEND"), QString(kMediaBackend));
}

void MediaPlaybackTest::playsToTheEnd_data() {
  QTest::addColumn<MediaKind>("kind");
  QTest::newRow("WAV") << MediaKind::Wav;
  QTest::newRow("MP3") << MediaKind::Mp3;
  QTest::newRow("Ogg Vorbis") << MediaKind::OggVorbis;
  QTest::newRow("FLAC") << MediaKind::Flac;
  QTest::newRow("MP4 H.264") << MediaKind::Mp4H264;
}

void MediaPlaybackTest::playsToTheEnd() {
  QFETCH(MediaKind, kind);
  const QString path = media_.Path(kind);
  QVERIFY(!path.isEmpty());
  TMediaPlayer player;
  player.SetFileName(path);
  player.Open();
  QMediaPlayer& backend = *player.Player();
  QStringList errors;
  connect(&backend, &QMediaPlayer::errorOccurred, this,
          [&](QMediaPlayer::Error, const QString& text) { errors << text; });
  player.Button(TMediaButton::Play)->click();
  QTRY_COMPARE(backend.playbackState(), QMediaPlayer::PlayingState);
  if (server_) QTRY_VERIFY_WITH_TIMEOUT(server_->StreamsPlaying() >= 1, 10000);
  QTRY_COMPARE_WITH_TIMEOUT(backend.mediaStatus(), QMediaPlayer::EndOfMedia, 20000);
  QVERIFY(backend.position() >= kGeneratedMediaMs - 100);
  QCOMPARE(errors, QStringList());
  player.Close();
  if (server_) QTRY_COMPARE_WITH_TIMEOUT(server_->StreamsPlaying(), 0, 10000);
}

void MediaPlaybackTest::firstSoundAtTheReadingsVolume_data() {
  QTest::addColumn<std::optional<quint16>>("raw");  // the reading shown before Open
  QTest::addColumn<int>("knob");
  QTest::newRow("no reading yet: full volume") << std::optional<quint16>() << 1000;
  QTest::newRow("device at 0") << std::optional<quint16>(0) << 0;
  QTest::newRow("device at 10 %") << std::optional<quint16>(102) << 100;
}

// The device reads once before the file is opened and stays quiet until the
// user presses Play; from then on it goes on reading the same value. No
// 10 ms of the recording, from before the open to the end, may be louder
// than that volume allows.
void MediaPlaybackTest::firstSoundAtTheReadingsVolume() {
  QFETCH(std::optional<quint16>, raw);
  QFETCH(int, knob);
  if (!server_) QSKIP("needs the null sink");
  const QString path = media_.Path(MediaKind::Wav);
  QVERIFY(!path.isEmpty());
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  if (raw) {
    linked.device.Send(SampleBytes(*raw));
    QTRY_COMPARE(form.ProgressBar1->value(), knob / 10);
  }
  SinkRecording recording(*server_);
  QVERIFY2(recording.Started(), qPrintable(recording.Errors()));
  driver.TypeInNextDialog(path);
  form.Button1->click();
  QVERIFY2(form.MediaPlayer1->DeviceID() != 0, qPrintable(driver.BoxTexts().join('\n')));
  QTimer device;
  connect(&device, &QTimer::timeout, &device, [&] { linked.device.Send(SampleBytes(*raw)); });
  form.MediaPlayer1->Button(TMediaButton::Play)->click();
  if (raw) device.start(10);
  QTRY_COMPARE_WITH_TIMEOUT(form.MediaPlayer1->Player()->mediaStatus(), QMediaPlayer::EndOfMedia,
                            20000);
  QTest::qWait(300);  // what the sink still had to play
  const double full = WavRms(path);
  QVERIFY(full > 1000.0);
  const double loudest = recording.LoudestWindow(0, SinkRecording::kRate / 100);
  const double allowed = full * GainForKnob(knob);
  QVERIFY2(loudest <= allowed * 1.1 + 20.0,
           qPrintable(QString("loudest %1, allowed %2").arg(loudest).arg(allowed)));
  QVERIFY2(loudest >= allowed * 0.8, qPrintable(QString("loudest %1, expected %2").arg(loudest).arg(allowed)));
  QCOMPARE(driver.Boxes().size(), 0);
}

// A test that aborts while its sound server runs leaves no server behind.
void MediaPlaybackTest::serverEndsWithAnAbortedTest() {
  if (!server_) QSKIP("only with a sound server of the test's own");
  QProcess aborting;
  aborting.start(SOUND_SERVER_ORPHAN, QStringList());
  QVERIFY(aborting.waitForFinished(30000));
  QCOMPARE(aborting.exitStatus(), QProcess::CrashExit);
  bool isNumber = false;
  const qint64 serverPid = aborting.readAllStandardOutput().trimmed().toLongLong(&isNumber);
  QVERIFY2(isNumber, qPrintable(aborting.readAllStandardError()));
  QTRY_VERIFY_WITH_TIMEOUT(!ProcessRuns(serverPid), 10000);
}

PELK_UI_TEST_MAIN(MediaPlaybackTest)
#include "test_media_playback.moc"
