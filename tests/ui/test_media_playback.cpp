// Playback of every kind of file the program should handle, through the
// chosen media backend, run twice by ctest: once with no sound server at
// all, and once with a PulseAudio server of the test's own whose null sink
// takes the sound (PELK_TEST_SOUND=null-sink). Either way the program must
// play to the end without a fault, crash or hang.

#include "media_backend.h"
#include "media_files.h"
#include "media_player.h"
#include "sound_server.h"
#include "test_main.h"

#include <QMediaPlayer>
#include <QToolButton>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(MediaKind)

class MediaPlaybackTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void backendIsChosen();
  void playsToTheEnd_data();
  void playsToTheEnd();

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

PELK_UI_TEST_MAIN(MediaPlaybackTest)
#include "test_media_playback.moc"
