// Playback of every kind of file the program should handle, through the
// chosen media backend, run twice by ctest: once with no sound server at
// all, and once with a PulseAudio server of the test's own whose null sink
// takes the sound (PELK_TEST_SOUND=null-sink). Either way the program must
// play to the end without a fault, crash or hang. Into the null sink, what
// is heard from the press of Play is recorded: a file opened in the window
// sounds at the volume of the newest reading from its first sample, and
// every reading's volume is heard before the next, after silence too.
//
// The gains expected are the fixed figures of the knob's scale: bar
// position 10 -> 0.023, 25 -> 0.063, 50 -> 0.151, 75 -> 0.301, 90 -> 0.500,
// 95 -> 0.651, 99 and 100 -> 1, 0 silent.

#include "linked_window.h"
#include "media_backend.h"
#include "media_files.h"
#include "gst_stream_volume.h"
#include "media_player.h"
#include "modal_driver.h"
#include "sink_recording.h"
#include "sound_server.h"
#include "test_main.h"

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
#include <vector>

namespace {

// Whether the process still runs; a zombie nobody has reaped yet does not.
bool ProcessRuns(qint64 pid) {
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray fields = stat.readAll();
  const qsizetype afterName = fields.lastIndexOf(')');
  return afterName >= 0 && fields.mid(afterName + 2, 1) != "Z";
}

// Outputs made while it lives leave the gain to Qt's volume element, as
// where no sound server runs; or not, as the row says.
class StreamVolumeChoice {
 public:
  explicit StreamVolumeChoice(bool streamVolume) { TGstStreamVolume::SetEnabled(streamVolume); }
  ~StreamVolumeChoice() { TGstStreamVolume::SetEnabled(true); }
};

// Samples recorded so far, with what the recorder has delivered taken in.
qint64 RecordedNow(SinkRecording& recording) {
  QCoreApplication::processEvents();
  return recording.Samples();
}

constexpr qint64 kMs = SinkRecording::kRate / 1000;

// Whether the newest `span` samples recorded are silence.
bool RecordedQuietFor(SinkRecording& recording, qint64 span) {
  const qint64 now = RecordedNow(recording);
  return now >= span && recording.Peak(now - span, now) <= 20;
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
  void levelsHeardAfterSpellsAtZero_data();
  void levelsHeardAfterSpellsAtZero();
  void mixerShowsTheReadingsGain();
  void serverEndsWithAnAbortedTest();

 private:
  std::unique_ptr<NullSinkServer> server_;
  MediaFiles media_;
};

void MediaPlaybackTest::initTestCase() {
  if (qEnvironmentVariable("PELK_TEST_SOUND") != "null-sink") return;
  server_ = std::make_unique<NullSinkServer>();
  QVERIFY2(server_->Ready(), qPrintable("The sound server did not start: " + server_->Log()));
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
  QVERIFY2(errors.isEmpty(), qPrintable("playback errors: " + errors.join("; ")));
  player.Close();
  if (server_) QTRY_COMPARE_WITH_TIMEOUT(server_->StreamsPlaying(), 0, 10000);
}

void MediaPlaybackTest::firstSoundAtTheReadingsVolume_data() {
  QTest::addColumn<std::optional<quint16>>("raw");  // the reading shown before Open
  QTest::addColumn<std::optional<quint16>>("rawAtPlay");  // turned to, after Open or Stop
  QTest::addColumn<bool>("afterStop");  // played and stopped once before
  QTest::addColumn<int>("waitMs");      // between Open (or Stop) and Play
  QTest::addColumn<double>("gain");     // of the reading at Play
  const std::optional<quint16> none;
  QTest::newRow("no reading yet: full volume") << none << none << false << 0 << 1.0;
  QTest::newRow("device at 0") << std::optional<quint16>(0) << none << false << 0 << 0.0;
  QTest::newRow("device at 10 %") << std::optional<quint16>(102) << none << false << 0 << 0.023;
  QTest::newRow("5 V, turned to 0 after Open")
      << std::optional<quint16>(1023) << std::optional<quint16>(0) << false << 300 << 0.0;
  QTest::newRow("5 V, turned to 10 % after Open")
      << std::optional<quint16>(1023) << std::optional<quint16>(102) << false << 300 << 0.023;
  QTest::newRow("5 V, turned to 10 % after Stop")
      << std::optional<quint16>(1023) << std::optional<quint16>(102) << true << 300 << 0.023;
  QTest::newRow("3 s between Open and Play") << std::optional<quint16>(512) << none << false << 3000
                                             << 0.151;
}

// The device reads before the file is opened and stays quiet until the
// user presses Play, but for the turn of the knob the row asks for while
// the player waits; from the press on it goes on reading the same value.
// No 10 ms of the recording, from before the open (or from the last press
// of Play) to the end, may be louder than the reading at Play allows, and
// the first sound comes however long the user waited before pressing.
void MediaPlaybackTest::firstSoundAtTheReadingsVolume() {
  QFETCH(std::optional<quint16>, raw);
  QFETCH(std::optional<quint16>, rawAtPlay);
  QFETCH(bool, afterStop);
  QFETCH(int, waitMs);
  QFETCH(double, gain);
  if (!server_) QSKIP("needs the null sink");
  const QString path = media_.Path(MediaKind::Wav);
  QVERIFY(!path.isEmpty());
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  auto read = [&](quint16 value) {
    linked.device.Send(SampleBytes(value));
    QTRY_COMPARE(form.ProgressBar1->value(), (value * 100 + 511) / 1023);
  };
  if (raw) read(*raw);
  SinkRecording recording(*server_);
  QVERIFY2(recording.Started(), qPrintable(recording.Errors()));
  driver.TypeInNextDialog(path);
  form.Button1->click();
  QVERIFY2(form.MediaPlayer1->DeviceID() != 0, qPrintable(driver.BoxTexts().join('\n')));
  QToolButton& play = *form.MediaPlayer1->Button(TMediaButton::Play);
  if (afterStop) {
    const qint64 pressed = RecordedNow(recording);
    play.click();
    QTRY_VERIFY_WITH_TIMEOUT(recording.FirstAbove(pressed, 500), 5000);
    form.MediaPlayer1->Button(TMediaButton::Stop)->click();
  }
  if (rawAtPlay) read(*rawAtPlay);
  QTest::qWait(waitMs);
  // A starved recorder delivers late: the mark of the press must come after
  // the last sound of the first Play, so that sound must be in first.
  if (afterStop) QTRY_VERIFY_WITH_TIMEOUT(RecordedQuietFor(recording, 100 * kMs), 10000);
  const std::optional<quint16> atPlay = rawAtPlay ? rawAtPlay : raw;
  SteadyDevice device(linked);
  const qint64 pressed = RecordedNow(recording);
  play.click();
  if (atPlay) device.Read(*atPlay);
  QTRY_COMPARE_WITH_TIMEOUT(form.MediaPlayer1->Player()->mediaStatus(), QMediaPlayer::EndOfMedia,
                            20000);
  QTest::qWait(300);  // what the sink still had to play
  const double full = WavRms(path);
  QVERIFY(full > 1000.0);
  const double loudest = recording.LoudestWindow(afterStop ? pressed : 0, 10 * kMs);
  const double allowed = full * gain;
  const std::optional<qint64> loud = recording.FirstWindowAbove(afterStop ? pressed : 0, 10 * kMs,
                                                                allowed * 1.1 + 20.0);
  QVERIFY2(loudest <= allowed * 1.1 + 20.0,
           qPrintable(QString("loudest %1, allowed %2; the first 10 ms above it from %3 ms "
                              "after the press")
                          .arg(loudest).arg(allowed).arg(loud ? (*loud - pressed) / kMs : 0)));
  QVERIFY2(loudest >= allowed * 0.8, qPrintable(QString("loudest %1, expected %2").arg(loudest).arg(allowed)));
  if (gain > 0.0) {
    const std::optional<qint64> sound = recording.FirstAbove(pressed, int(allowed / 4));
    QVERIFY(sound);
    QVERIFY2(*sound - pressed < 1000 * kMs,
             qPrintable(QString("first sound %1 ms after Play").arg((*sound - pressed) / kMs)));
  }
  QCOMPARE(driver.Boxes().size(), 0);
}

void MediaPlaybackTest::levelsHeardAfterSpellsAtZero_data() {
  QTest::addColumn<bool>("streamVolume");
  QTest::newRow("gain as the sound server's stream volume") << true;
  QTest::newRow("gain in Qt's volume element, as without a sound server") << false;
}

// The device steps through levels, with spells of 2 s at 0 between some of
// them, each other level held 0.5 s: every level is heard, at the gain its
// bar position gives, before the next is asked for, and 0 is silent (no
// sample above 1, below -90 dBFS). The last 100 ms before each next step
// are measured; a spell at 0 is looked at from 300 ms after it began.
void MediaPlaybackTest::levelsHeardAfterSpellsAtZero() {
  QFETCH(bool, streamVolume);
  if (!server_) QSKIP("needs the null sink");
  struct Step {
    quint16 raw;
    double gain;
    int holdMs;
  };
  const Step steps[] = {{1023, 1.0, 500},  {0, 0.0, 2000},   {102, 0.023, 500}, {0, 0.0, 2000},
                        {512, 0.151, 500}, {256, 0.063, 500}, {0, 0.0, 2000},    {921, 0.500, 500},
                        {767, 0.301, 500}, {0, 0.0, 2000},   {972, 0.651, 500}, {1023, 1.0, 500}};
  const StreamVolumeChoice choice(streamVolume);
  const QString path = media_.Path(MediaKind::LongWav);
  QVERIFY(!path.isEmpty());
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  SinkRecording recording(*server_);
  QVERIFY2(recording.Started(), qPrintable(recording.Errors()));
  driver.TypeInNextDialog(path);
  form.Button1->click();
  QVERIFY2(form.MediaPlayer1->DeviceID() != 0, qPrintable(driver.BoxTexts().join('\n')));
  SteadyDevice device(linked);
  device.Read(1023);
  QTRY_COMPARE(form.ProgressBar1->value(), 100);
  const qint64 pressed = RecordedNow(recording);
  form.MediaPlayer1->Button(TMediaButton::Play)->click();
  QTRY_VERIFY_WITH_TIMEOUT(recording.FirstAbove(pressed, 500), 5000);
  std::vector<qint64> marks;
  for (const Step& step : steps) {
    marks.push_back(RecordedNow(recording));
    device.Read(step.raw);
    QTest::qWait(step.holdMs);
  }
  marks.push_back(RecordedNow(recording));
  QCOMPARE(form.MediaPlayer1->Player()->playbackState(), QMediaPlayer::PlayingState);
  const double full = WavRms(path);
  QVERIFY(full > 1000.0);
  QStringList wrong;
  for (std::size_t index = 0; index < std::size(steps); ++index) {
    const Step& step = steps[index];
    const qint64 next = marks[index + 1];
    if (step.gain == 0.0) {
      const int peak = recording.Peak(marks[index] + 300 * kMs, next);
      if (peak > 1) wrong << QString("step %1 to 0: a sample of %2").arg(index).arg(peak);
      continue;
    }
    const double level = recording.Rms(next - 100 * kMs, next) / full;
    if (std::abs(level - step.gain) > 0.12 * step.gain)
      wrong << QString("step %1 to raw %2: gain %3 heard, %4 asked for")
                   .arg(index).arg(step.raw).arg(level, 0, 'f', 4).arg(step.gain);
  }
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
}

// The desktop's mixer shows the program's stream at the reading's gain:
// the sound server applies it, not the program before the server's buffer.
void MediaPlaybackTest::mixerShowsTheReadingsGain() {
  if (!server_) QSKIP("needs the null sink");
  struct Level {
    quint16 raw;
    double db;  // 20 log10 of the bar position's gain
  };
  const Level levels[] = {{512, -16.4}, {102, -32.8}, {921, -6.0}, {0, -INFINITY}, {1023, 0.0}};
  const QString path = media_.Path(MediaKind::LongWav);
  QVERIFY(!path.isEmpty());
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  driver.TypeInNextDialog(path);
  form.Button1->click();
  QVERIFY2(form.MediaPlayer1->DeviceID() != 0, qPrintable(driver.BoxTexts().join('\n')));
  SteadyDevice device(linked);
  form.MediaPlayer1->Button(TMediaButton::Play)->click();
  for (const Level& level : levels) {
    device.Read(level.raw);
    auto shown = [&] {
      const std::optional<double> db = server_->StreamVolumeDb();
      return db && (std::isinf(level.db) ? std::isinf(*db) : std::abs(*db - level.db) < 0.15);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(shown(), qPrintable(QString("raw %1: the mixer shows %2 dB")
                                                      .arg(level.raw)
                                                      .arg(server_->StreamVolumeDb().value_or(NAN))),
                              5000);
  }
}

// A test that aborts while its sound server runs leaves no server behind.
void MediaPlaybackTest::serverEndsWithAnAbortedTest() {
  if (!server_) QSKIP("only with a sound server of the test's own");
  QProcess aborting;
  aborting.start(SOUND_SERVER_ORPHAN, QStringList());
  QVERIFY(aborting.waitForFinished(30000));
  QCOMPARE(aborting.exitStatus(), QProcess::CrashExit);
  QList<qint64> serverPids;
  for (const QByteArray& line : aborting.readAllStandardOutput().split('\n')) {
    bool isNumber = false;
    const qint64 id = line.toLongLong(&isNumber);
    if (isNumber) serverPids << id;
  }
  // PulseAudio is one process; PipeWire's graph, session manager and
  // PulseAudio server are three.
  QVERIFY2(serverPids.size() == (server_->Kind() == SoundServerKind::PipeWire ? 3 : 1),
           qPrintable(aborting.readAllStandardError()));
  for (const qint64 serverPid : serverPids) QTRY_VERIFY_WITH_TIMEOUT(!ProcessRuns(serverPid), 10000);
}

PELK_UI_TEST_MAIN(MediaPlaybackTest)
#include "test_media_playback.moc"
