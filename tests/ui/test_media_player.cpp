// The media player control and opening media through the window: each
// kind of file opens, a file that cannot be played is refused with the
// backend's text, the buttons follow what the open media allows, readings
// set the volume, and the file dialog replaces or keeps the open file.

#include "bar_gains.h"
#include "frame_step.h"
#include "linked_window.h"
#include "main.h"
#include "media_files.h"
#include "media_player.h"
#include "modal_driver.h"
#include "test_main.h"

#include <QAudioOutput>
#include <QBackingStore>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QtTest>

Q_DECLARE_METATYPE(MediaKind)
Q_DECLARE_METATYPE(TMediaButton)

// How a video stands when a button is pressed.
enum class VideoAt { Paused, Playing, Stopped, Ended };
Q_DECLARE_METATYPE(VideoAt)

namespace {

using State = QMediaPlayer::PlaybackState;

QList<bool> EnabledButtons(const TMediaPlayer& player) {
  QList<bool> enabled;
  for (int index = 0; index < kMediaButtonCount; ++index)
    enabled << player.Button(TMediaButton(index))->isEnabled();
  return enabled;
}

QList<bool> AsList(const TMediaButtonSet& set) { return QList<bool>(set.begin(), set.end()); }

void Press(TMediaPlayer& player, TMediaButton button) {
  QTest::mouseClick(player.Button(button), Qt::LeftButton);
}

}  // namespace

class MediaPlayerTest : public QObject {
  Q_OBJECT

 private slots:
  void buttonRules_data();
  void buttonRules();
  void startsWithNothingOpen();
  void iconsInThePalettesColours_data();
  void iconsInThePalettesColours();
  void opensEachKind_data();
  void opensEachKind();
  void refusesWhatCannotBePlayed_data();
  void refusesWhatCannotBePlayed();
  void transportButtons();
  void videoPlaysInItsOwnWindow();
  void largeVideoFitsTheScreen();
  void frameStepTargets_data();
  void frameStepTargets();
  void lastFrameTargets_data();
  void lastFrameTargets();
  void stepAndBackMoveOneFrameFromTheFrameOnScreen_data();
  void stepAndBackMoveOneFrameFromTheFrameOnScreen();
  void reopenedVideoStepsFromItsStart();
  void framesMovedToAreShown_data();
  void framesMovedToAreShown();
  void playOnTheLastFrameStartsAgain();
  void volumeMapping_data();
  void volumeMapping();
  void volumeIsKeptForTheNextFile();
  void readingsSetVolumeOfFileOpenedInDialog();
  void secondFileReplacesFirst();
  void typedPathOpensThatFileAfterOneFromAnotherFolder();
  void cancellingDialogKeepsPlayingFile();
  void closedDialogLeavesItsFolderAlone();
  void typedNameLeavesNoPopupBehind();
  void unplayableFileShowsErrorBox_data();
  void unplayableFileShowsErrorBox();

 private:
  void PauseNumberedClipInTheMiddle(TMediaPlayer& player, int& shown);

  MediaFiles media_;
};

void MediaPlayerTest::buttonRules_data() {
  QTest::addColumn<bool>("open");
  QTest::addColumn<State>("state");
  QTest::addColumn<bool>("seekable");
  QTest::addColumn<QList<bool>>("enabled");
  // Columns: play, pause, stop, next, prev, step, back, record, eject.
  const bool o = true, _ = false;
  QTest::newRow("nothing open") << false << State::StoppedState << false
                                << QList<bool>{_, _, _, _, _, _, _, _, _};
  QTest::newRow("open, stopped") << true << State::StoppedState << true
                                 << QList<bool>{o, _, _, o, o, o, o, _, _};
  QTest::newRow("playing") << true << State::PlayingState << true
                           << QList<bool>{_, o, o, o, o, o, o, _, _};
  QTest::newRow("paused") << true << State::PausedState << true
                          << QList<bool>{o, o, o, o, o, o, o, _, _};
  QTest::newRow("playing, not seekable") << true << State::PlayingState << false
                                         << QList<bool>{_, o, o, _, _, _, _, _, _};
}

void MediaPlayerTest::buttonRules() {
  QFETCH(bool, open);
  QFETCH(State, state);
  QFETCH(bool, seekable);
  QFETCH(QList<bool>, enabled);
  QCOMPARE(AsList(EnabledMediaButtons(open, state, seekable)), enabled);
}

void MediaPlayerTest::startsWithNothingOpen() {
  TMediaPlayer player;
  player.resize(253, 30);
  player.show();
  QVERIFY(QTest::qWaitForWindowExposed(&player));
  QCOMPARE(player.DeviceID(), 0);
  QCOMPARE(player.FileName(), QString());
  QVERIFY(player.Player() == nullptr);
  QCOMPARE(EnabledButtons(player), QList<bool>(kMediaButtonCount, false));
  QVERIFY(player.VideoWindow() == nullptr);
  int right = 0;
  for (int index = 0; index < kMediaButtonCount; ++index) {
    const QToolButton* button = player.Button(TMediaButton(index));
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->geometry().left(), right);  // side by side, no gaps
    QCOMPARE(button->height(), 30);
    right = button->geometry().right() + 1;
  }
  QCOMPARE(right, 253);
  QCOMPARE(SetMediaVolume(&player, 500), kMediaNotOpen);
}

namespace {

QPalette DarkPalette() {
  QPalette dark(QColor(0x35, 0x35, 0x35));  // a button colour; Qt derives the rest
  dark.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
  dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7f, 0x7f, 0x7f));
  return dark;
}

bool Near(QColor a, QColor b) {
  constexpr int kTolerance = 24;
  return qAbs(a.red() - b.red()) <= kTolerance && qAbs(a.green() - b.green()) <= kTolerance &&
         qAbs(a.blue() - b.blue()) <= kTolerance;
}

// Of the image's solid pixels: how many there are, and how many of them are
// near `colour`.
QPair<int, int> SolidPixels(const QImage& image, QColor colour) {
  int solid = 0, near = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() < 250) continue;
      ++solid;
      near += Near(pixel, colour) ? 1 : 0;
    }
  return {solid, near};
}

// The solid pixels of a button's icon are all near `colour`, and there are
// enough of them to see.
void CheckIconColour(const QIcon& icon, QIcon::Mode mode, QColor colour) {
  const QImage image = icon.pixmap(QSize(16, 16), 2.0, mode).toImage();
  const auto [solid, near] = SolidPixels(image, colour);
  QVERIFY2(solid >= 100 && near == solid,
           qPrintable(QString("%1 of %2 solid pixels near %3").arg(near).arg(solid).arg(colour.name())));
}

}  // namespace

void MediaPlayerTest::iconsInThePalettesColours_data() {
  QTest::addColumn<QPalette>("palette");
  QTest::newRow("light") << QApplication::style()->standardPalette();
  QTest::newRow("dark") << DarkPalette();
}

// Each icon is drawn in the palette's button text colour, and in its
// disabled button text colour while disabled (so Eject, never enabled,
// always); Record is red while enabled. At twice the scale every icon has
// twice the pixels, drawn at that size rather than enlarged.
void MediaPlayerTest::iconsInThePalettesColours() {
  QFETCH(QPalette, palette);
  TMediaPlayer player;
  player.setPalette(palette);
  player.resize(253, 30);
  for (int index = 0; index < kMediaButtonCount; ++index) {
    const auto kind = TMediaButton(index);
    const QIcon icon = player.Button(kind)->icon();
    QCOMPARE(icon.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
    CheckIconColour(icon, QIcon::Disabled, palette.color(QPalette::Disabled, QPalette::ButtonText));
    CheckIconColour(icon, QIcon::Normal,
                    kind == TMediaButton::Record ? QColor(0xc0, 0x20, 0x20)
                                                 : palette.color(QPalette::Active, QPalette::ButtonText));
    if (QTest::currentTestFailed()) QFAIL(qPrintable("icon of " + MediaButtonName(kind)));
  }
  // As the user sees it: the disabled Eject button shows its icon in the
  // disabled colour and nowhere the enabled one.
  const QImage eject = player.Button(TMediaButton::Eject)->grab().toImage();
  QVERIFY(SolidPixels(eject, palette.color(QPalette::Disabled, QPalette::ButtonText)).second >= 30);
  QCOMPARE(SolidPixels(eject, palette.color(QPalette::Active, QPalette::ButtonText)).second, 0);
}

void MediaPlayerTest::opensEachKind_data() {
  QTest::addColumn<MediaKind>("kind");
  QTest::addColumn<bool>("video");
  QTest::newRow("WAV") << MediaKind::Wav << false;
  QTest::newRow("MP3") << MediaKind::Mp3 << false;
  QTest::newRow("Ogg Vorbis") << MediaKind::OggVorbis << false;
  QTest::newRow("FLAC") << MediaKind::Flac << false;
  QTest::newRow("MP4 H.264") << MediaKind::Mp4H264 << true;
}

void MediaPlayerTest::opensEachKind() {
  QFETCH(MediaKind, kind);
  QFETCH(bool, video);
  const QString path = media_.Path(kind);
  QVERIFY(!path.isEmpty());
  TMediaPlayer player;
  player.SetFileName(path);
  player.Open();
  QVERIFY(player.DeviceID() != 0);
  QCOMPARE(player.Player()->source(), QUrl::fromLocalFile(path));
  QVERIFY(player.Player()->hasAudio());
  QCOMPARE(player.Player()->hasVideo(), video);
  QVERIFY(qAbs(player.Player()->duration() - kGeneratedMediaMs) < 100);
  QCOMPARE(player.Player()->playbackState(), QMediaPlayer::StoppedState);  // opening does not play
  QCOMPARE(EnabledButtons(player), AsList(EnabledMediaButtons(true, State::StoppedState, true)));
}

void MediaPlayerTest::refusesWhatCannotBePlayed_data() {
  QTest::addColumn<bool>("exists");
  QTest::addColumn<QString>("message");
  QTest::newRow("no such file") << false << "Resource not found.";
  QTest::newRow("not media") << true << "Could not determine type of stream.";
}

// A failed open closes what was open before and leaves no media.
void MediaPlayerTest::refusesWhatCannotBePlayed() {
  QFETCH(bool, exists);
  QFETCH(QString, message);
  TMediaPlayer player;
  player.SetFileName(media_.Path(MediaKind::Wav));
  player.Open();
  QCOMPARE(player.DeviceID(), 1);
  const QPointer<QMediaPlayer> first = player.Player();
  player.SetFileName(exists ? media_.Path(MediaKind::NotMedia) : media_.MissingPath());
  QString refused;
  try {
    player.Open();
  } catch (const EMediaError& error) {
    refused = QString::fromUtf8(error.what());
  }
  QCOMPARE(refused, message);
  QVERIFY(first.isNull());
  QCOMPARE(player.DeviceID(), 0);
  QVERIFY(player.Player() == nullptr);
  QVERIFY(player.AudioOutput() == nullptr);
  QCOMPARE(EnabledButtons(player), QList<bool>(kMediaButtonCount, false));
  QCOMPARE(SetMediaVolume(&player, 1000), kMediaNotOpen);
  // The player is still usable.
  player.SetFileName(media_.Path(MediaKind::Wav));
  player.Open();
  QVERIFY(player.DeviceID() != 0);
}

// Step and back move by a short fixed step for sound; next and previous go
// to the end and the start; play, pause and stop switch the buttons.
void MediaPlayerTest::transportButtons() {
  TMediaPlayer player;
  player.resize(253, 30);
  player.show();
  QVERIFY(QTest::qWaitForWindowExposed(&player));
  player.SetFileName(media_.Path(MediaKind::Wav));
  player.Open();
  QMediaPlayer& backend = *player.Player();
  Press(player, TMediaButton::Step);
  QTRY_COMPARE(backend.position(), TMediaPlayer::kSoundStepMs);
  Press(player, TMediaButton::Step);
  QTRY_COMPARE(backend.position(), 2 * TMediaPlayer::kSoundStepMs);
  Press(player, TMediaButton::Back);
  QTRY_COMPARE(backend.position(), TMediaPlayer::kSoundStepMs);
  Press(player, TMediaButton::Next);
  QTRY_COMPARE(backend.position(), backend.duration());
  Press(player, TMediaButton::Prev);
  QTRY_COMPARE(backend.position(), qint64(0));
  Press(player, TMediaButton::Play);
  QTRY_COMPARE(backend.playbackState(), QMediaPlayer::PlayingState);
  QCOMPARE(EnabledButtons(player), AsList(EnabledMediaButtons(true, State::PlayingState, true)));
  Press(player, TMediaButton::Pause);
  QTRY_COMPARE(backend.playbackState(), QMediaPlayer::PausedState);
  Press(player, TMediaButton::Pause);
  QTRY_COMPARE(backend.playbackState(), QMediaPlayer::PlayingState);
  Press(player, TMediaButton::Stop);
  QTRY_COMPARE(backend.playbackState(), QMediaPlayer::StoppedState);
  QCOMPARE(EnabledButtons(player), AsList(EnabledMediaButtons(true, State::StoppedState, true)));
  // Playing from the end starts again from the start.
  Press(player, TMediaButton::Next);
  QTRY_COMPARE(backend.position(), backend.duration());
  Press(player, TMediaButton::Play);
  QTRY_VERIFY(backend.playbackState() == QMediaPlayer::PlayingState &&
              backend.position() < backend.duration() / 2);
  player.Close();
  QCOMPARE(EnabledButtons(player), QList<bool>(kMediaButtonCount, false));
}

void MediaPlayerTest::videoPlaysInItsOwnWindow() {
  TMediaPlayer player;
  player.SetFileName(media_.Path(MediaKind::Mp4H264));
  player.Open();
  QVideoWidget* window = player.VideoWindow();
  QVERIFY(window != nullptr);
  QVERIFY(window->isWindow());
  QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
  QCOMPARE(window->size(), QSize(160, 120));
  QCOMPARE(window->windowTitle(), QStringLiteral("clip.mp4"));
  QVERIFY(!window->isVisible());
  // One frame at 25 frames a second.
  player.Player()->setPosition(0);
  player.Button(TMediaButton::Step)->click();
  QTRY_COMPARE(player.Player()->position(), qint64(40));
  player.Button(TMediaButton::Play)->click();
  QTRY_VERIFY(window->isVisible());
  QTRY_VERIFY(window->backingStore() != nullptr && window->backingStore()->size() == window->size());
  player.Close();
  QVERIFY(!window->isVisible());
  // Nor does it keep a picture of the closed video.
  QVERIFY(window->backingStore()->size().width() <= 1 && window->backingStore()->size().height() <= 1);
  // A sound opened next keeps the video window out of sight.
  player.SetFileName(media_.Path(MediaKind::Wav));
  player.Open();
  player.Button(TMediaButton::Play)->click();
  QTRY_COMPARE(player.Player()->playbackState(), QMediaPlayer::PlayingState);
  QVERIFY(!window->isVisible());
}

// A video larger than the screen gets a window inside the screen's
// available area, frame included, of the video's own shape. (The frame is
// known once the window manager has framed the window.)
void MediaPlayerTest::largeVideoFitsTheScreen() {
  TMediaPlayer player;
  player.SetFileName(media_.Path(MediaKind::FullHdVideo));
  player.Open();
  QVideoWidget* window = player.VideoWindow();
  QVERIFY(window != nullptr);
  player.Button(TMediaButton::Play)->click();
  QTRY_VERIFY(window->isVisible());
  QVERIFY(QTest::qWaitForWindowExposed(window));
  const QRect area = window->screen()->availableGeometry();
  QVERIFY2(area.width() < 1920 && area.height() < 1080, "the screen holds the video as it is");
  QTRY_VERIFY2(area.contains(window->frameGeometry()),
           qPrintable(QString("window %1,%2 %3x%4 on %5x%6")
                          .arg(window->frameGeometry().x()).arg(window->frameGeometry().y())
                          .arg(window->frameGeometry().width()).arg(window->frameGeometry().height())
                          .arg(area.width()).arg(area.height())));
  QVERIFY(qAbs(double(window->width()) / window->height() - 16.0 / 9.0) < 0.01);
  // As large as the area allows.
  QVERIFY(window->frameGeometry().width() == area.width() ||
          window->frameGeometry().height() == area.height());
}

void MediaPlayerTest::frameStepTargets_data() {
  QTest::addColumn<qint64>("onScreenUs");
  QTest::addColumn<double>("rate");
  QTest::addColumn<int>("frames");
  QTest::addColumn<qint64>("targetMs");
  QTest::newRow("10 fps, from a frame's start") << qint64(1200000) << 10.0 << 1 << qint64(1300);
  QTest::newRow("10 fps, from inside a frame") << qint64(1248000) << 10.0 << -1 << qint64(1100);
  QTest::newRow("back from the first frame") << qint64(30000) << 10.0 << -1 << qint64(0);
  // Frame 1 starts at 33.37 ms: 33 ms would still show frame 0.
  QTest::newRow("29.97 fps, to frame 1") << qint64(0) << 30000 / 1001.0 << 1 << qint64(34);
  QTest::newRow("29.97 fps, from frame 1 seeked to") << qint64(34000) << 30000 / 1001.0 << 1
                                                      << qint64(67);
}

void MediaPlayerTest::frameStepTargets() {
  QFETCH(qint64, onScreenUs);
  QFETCH(double, rate);
  QFETCH(int, frames);
  QFETCH(qint64, targetMs);
  QCOMPARE(FrameStepTarget(onScreenUs, rate, frames), targetMs);
}

// Opens the numbered clip, plays it past its middle and pauses; `shown`
// follows the number of the frame on screen from the open on.
void MediaPlayerTest::PauseNumberedClipInTheMiddle(TMediaPlayer& player, int& shown) {
  player.SetFileName(media_.Path(MediaKind::NumberedFrames));
  player.Open();
  QVERIFY(player.VideoWindow() != nullptr);
  connect(player.VideoWindow()->videoSink(), &QVideoSink::videoFrameChanged, this,
          [&shown](const QVideoFrame& frame) {
            if (frame.isValid()) shown = FrameNumberShown(frame);
          });
  Press(player, TMediaButton::Play);
  QTRY_VERIFY(shown >= 8);
  Press(player, TMediaButton::Pause);
  QTRY_COMPARE(player.Player()->playbackState(), QMediaPlayer::PausedState);
}

void MediaPlayerTest::lastFrameTargets_data() {
  QTest::addColumn<qint64>("durationMs");
  QTest::addColumn<double>("rate");
  QTest::addColumn<qint64>("targetMs");
  QTest::newRow("10 fps, 20 frames") << qint64(2000) << 10.0 << qint64(1900);
  // 60 frames of 33.37 ms: the last starts at 1968.6 ms.
  QTest::newRow("29.97 fps, 60 frames") << qint64(2002) << 30000 / 1001.0 << qint64(1969);
  // 62 frames last 2068.7 ms, rounded up to 2069; the last starts at 2035.4.
  QTest::newRow("29.97 fps, duration rounded up") << qint64(2069) << 30000 / 1001.0
                                                  << qint64(2036);
  QTest::newRow("no duration") << qint64(0) << 25.0 << qint64(0);
}

void MediaPlayerTest::lastFrameTargets() {
  QFETCH(qint64, durationMs);
  QFETCH(double, rate);
  QFETCH(qint64, targetMs);
  QCOMPARE(LastFrameTarget(durationMs, rate), targetMs);
}

void MediaPlayerTest::stepAndBackMoveOneFrameFromTheFrameOnScreen_data() {
  QTest::addColumn<TMediaButton>("button");
  QTest::addColumn<int>("moves");
  QTest::addColumn<int>("pressesAtOnce");
  QTest::newRow("step") << TMediaButton::Step << 1 << 1;
  QTest::newRow("back") << TMediaButton::Back << -1 << 1;
  // Pressed again before the first step's frame has arrived.
  QTest::newRow("step twice at once") << TMediaButton::Step << 1 << 2;
  QTest::newRow("back twice at once") << TMediaButton::Back << -1 << 2;
}

// Paused in the middle of playing, the frame on screen is the one the user
// steps from; twice, to see the second press move as far as the first.
void MediaPlayerTest::stepAndBackMoveOneFrameFromTheFrameOnScreen() {
  QFETCH(TMediaButton, button);
  QFETCH(int, moves);
  QFETCH(int, pressesAtOnce);
  moves *= pressesAtOnce;
  TMediaPlayer player;
  int shown = -1;
  PauseNumberedClipInTheMiddle(player, shown);
  if (QTest::currentTestFailed()) return;
  QTest::qWait(300);  // a frame already on its way arrives
  const int paused = shown;
  for (int press = 1; press <= 2; ++press) {
    for (int atOnce = 0; atOnce < pressesAtOnce; ++atOnce) Press(player, button);
    QTRY_COMPARE(shown, paused + press * moves);
    QTest::qWait(300);  // and stays
    QCOMPARE(shown, paused + press * moves);
  }
}

// The frame on screen belongs to the media it came from: a video opened
// again after a pause steps from its own start.
void MediaPlayerTest::reopenedVideoStepsFromItsStart() {
  TMediaPlayer player;
  int shown = -1;
  PauseNumberedClipInTheMiddle(player, shown);
  if (QTest::currentTestFailed()) return;
  player.Open();
  Press(player, TMediaButton::Step);
  QTRY_COMPARE(player.Player()->position(), qint64(1000 / kNumberedFramesPerSecond));
}

void MediaPlayerTest::framesMovedToAreShown_data() {
  QTest::addColumn<TMediaButton>("button");
  QTest::addColumn<VideoAt>("at");
  QTest::addColumn<int>("shown");
  QTest::addColumn<TMediaButton>("then");
  QTest::addColumn<int>("thenShown");
  const int last = kGeneratedMediaMs * kNumberedFramesPerSecond / 1000 - 1;
  QTest::newRow("next, paused") << TMediaButton::Next << VideoAt::Paused << last
                                << TMediaButton::Back << last - 1;
  QTest::newRow("next, playing") << TMediaButton::Next << VideoAt::Playing << last
                                 << TMediaButton::Back << last - 1;
  QTest::newRow("prev, paused") << TMediaButton::Prev << VideoAt::Paused << 0 << TMediaButton::Step
                                << 1;
  QTest::newRow("prev, played to the end") << TMediaButton::Prev << VideoAt::Ended << 0
                                           << TMediaButton::Step << 1;
  QTest::newRow("step, stopped") << TMediaButton::Step << VideoAt::Stopped << 1
                                 << TMediaButton::Back << 0;
}

namespace {

// From playing, past its eighth frame.
void BringVideoTo(TMediaPlayer& player, VideoAt at) {
  QMediaPlayer& backend = *player.Player();
  switch (at) {
    case VideoAt::Playing: break;
    case VideoAt::Paused:
      Press(player, TMediaButton::Pause);
      QTRY_COMPARE(backend.playbackState(), QMediaPlayer::PausedState);
      break;
    case VideoAt::Stopped:
      Press(player, TMediaButton::Stop);
      QTRY_COMPARE(backend.playbackState(), QMediaPlayer::StoppedState);
      break;
    case VideoAt::Ended:
      QTRY_COMPARE_WITH_TIMEOUT(backend.mediaStatus(), QMediaPlayer::EndOfMedia, 10000);
      break;
  }
}

}  // namespace

// Next shows the last frame and Prev the first, however the video stands,
// and a step from there counts from that frame; so does a step after Stop,
// which shows no frame. The window's picture is the sink's current frame.
void MediaPlayerTest::framesMovedToAreShown() {
  QFETCH(TMediaButton, button);
  QFETCH(VideoAt, at);
  QFETCH(int, shown);
  QFETCH(TMediaButton, then);
  QFETCH(int, thenShown);
  TMediaPlayer player;
  player.SetFileName(media_.Path(MediaKind::NumberedFrames));
  player.Open();
  QVERIFY(player.VideoWindow() != nullptr);
  QVideoSink* sink = player.VideoWindow()->videoSink();
  int delivered = -1;
  connect(sink, &QVideoSink::videoFrameChanged, this, [&](const QVideoFrame& frame) {
    if (frame.isValid()) delivered = FrameNumberShown(frame);
  });
  auto onScreen = [sink] { return FrameNumberShown(sink->videoFrame()); };
  Press(player, TMediaButton::Play);
  QTRY_VERIFY(delivered >= 8);
  BringVideoTo(player, at);
  if (QTest::currentTestFailed()) return;
  QTest::qWait(300);  // a frame already on its way arrives
  Press(player, button);
  QTRY_COMPARE(delivered, shown);
  QTest::qWait(500);  // and stays, also once a playing video has ended
  QCOMPARE(delivered, shown);
  QCOMPARE(onScreen(), shown);
  Press(player, then);
  QTRY_COMPARE(delivered, thenShown);
  QTest::qWait(300);
  QCOMPARE(onScreen(), thenShown);
}

// On the last frame, where Next leaves a video, the video is at its end:
// Play starts it again from the beginning.
void MediaPlayerTest::playOnTheLastFrameStartsAgain() {
  TMediaPlayer player;
  player.SetFileName(media_.Path(MediaKind::NumberedFrames));
  player.Open();
  QVERIFY(player.VideoWindow() != nullptr);
  QList<int> delivered;
  connect(player.VideoWindow()->videoSink(), &QVideoSink::videoFrameChanged, this,
          [&](const QVideoFrame& frame) {
            if (frame.isValid()) delivered << FrameNumberShown(frame);
          });
  Press(player, TMediaButton::Play);
  QTRY_VERIFY(!delivered.isEmpty() && delivered.last() >= 3);
  const int last = kGeneratedMediaMs * kNumberedFramesPerSecond / 1000 - 1;
  Press(player, TMediaButton::Next);
  QTRY_COMPARE(delivered.last(), last);
  QTRY_COMPARE(player.Player()->playbackState(), QMediaPlayer::PausedState);
  delivered.clear();
  Press(player, TMediaButton::Play);
  QTRY_VERIFY(!delivered.isEmpty() && delivered.last() >= 5);
  QVERIFY2(*std::min_element(delivered.begin(), delivered.end()) <= 1,
           "played on from the last frame");
}

void MediaPlayerTest::volumeMapping_data() {
  QTest::addColumn<int>("volume");
  QTest::addColumn<float>("gain");
  for (const BarGain& row : kReadmeBarGains)
    QTest::addRow("bar %d", row.position) << 10 * row.position << row.gain;
  QTest::newRow("above full holds full") << 1200 << 1.0f;
  QTest::newRow("below silent holds silent") << -5 << 0.0f;
}

// The knob is logarithmic: half way asks for much less than half the gain.
void MediaPlayerTest::volumeMapping() {
  QFETCH(int, volume);
  QFETCH(float, gain);
  TMediaPlayer player;
  player.SetFileName(media_.Path(MediaKind::Wav));
  player.Open();
  QCOMPARE(SetMediaVolume(&player, volume), kMediaVolumeSet);
  QVERIFY2(GainIs(player.Volume(), gain), qPrintable(QString::number(player.Volume())));
}

// Full volume until a volume is set; a volume set while nothing is open is
// kept for the next file, and every newly opened file starts at the last
// volume set, through a failed open as well.
void MediaPlayerTest::volumeIsKeptForTheNextFile() {
  TMediaPlayer player;
  QCOMPARE(SetMediaVolume(nullptr, 0), kMediaNotOpen);
  player.SetFileName(media_.Path(MediaKind::Wav));
  player.Open();
  QCOMPARE(player.AudioOutput()->volume(), 1.0f);
  player.Close();
  QCOMPARE(SetMediaVolume(&player, 300), kMediaNotOpen);
  player.Open();
  QVERIFY(GainIs(player.AudioOutput()->volume(), 0.077f));  // bar 30
  QCOMPARE(SetMediaVolume(&player, 100), kMediaVolumeSet);
  player.SetFileName(media_.MissingPath());
  QVERIFY_THROWS_EXCEPTION(EMediaError, player.Open());
  player.SetFileName(media_.Path(MediaKind::Flac));
  player.Open();
  QVERIFY(GainIs(player.AudioOutput()->volume(), 0.023f));  // bar 10
}

void MediaPlayerTest::readingsSetVolumeOfFileOpenedInDialog() {
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  linked.device.Send(SampleBytes(300));  // nothing open yet: kept, no box
  QTRY_COMPARE(form.Edit1->text(), QStringLiteral("1.47"));
  const QString path = media_.Path(MediaKind::Wav);
  driver.TypeInNextDialog(path);
  form.Button1->click();
  QCOMPARE(driver.DialogsAnswered(), 1);
  QCOMPARE(form.MediaPlayer1->FileName(), path);
  QCOMPARE(form.MediaPlayer1->DeviceID(), 1);
  QVERIFY(GainIs(form.MediaPlayer1->AudioOutput()->volume(), 0.074f));  // raw 300 is bar 29
  // Raw value and the gain of the bar position it gives.
  const QList<QPair<quint16, float>> readings = {
      {0, 0.0f}, {1018, 1.0f}, {512, 0.151f}, {5, 0.0f}, {6, 0.002f}};
  for (const auto& [raw, gain] : readings) {
    linked.device.Send(SampleBytes(raw));
    const QAudioOutput& output = *form.MediaPlayer1->AudioOutput();
    QTRY_VERIFY2(GainIs(output.volume(), gain),
                 qPrintable(QString("raw %1: %2").arg(raw).arg(output.volume())));
  }
  QCOMPARE(driver.Boxes().size(), 0);
}

void MediaPlayerTest::secondFileReplacesFirst() {
  ModalDriver driver;
  LinkedWindow linked;
  TMediaPlayer& player = *linked.form->MediaPlayer1;
  driver.TypeInNextDialog(media_.Path(MediaKind::Wav));
  driver.TypeInNextDialog(media_.Path(MediaKind::OggVorbis));
  linked.form->Button1->click();
  const int firstDevice = player.DeviceID();
  const QPointer<QMediaPlayer> first = player.Player();
  player.Button(TMediaButton::Play)->click();
  QTRY_COMPARE(player.Player()->playbackState(), QMediaPlayer::PlayingState);
  linked.form->Button1->click();
  QCOMPARE(driver.DialogsAnswered(), 2);
  QVERIFY(first.isNull());  // closed before the second was opened
  QCOMPARE(player.FileName(), media_.Path(MediaKind::OggVorbis));
  QCOMPARE(player.Player()->source(), QUrl::fromLocalFile(media_.Path(MediaKind::OggVorbis)));
  QVERIFY(player.DeviceID() != 0 && player.DeviceID() != firstDevice);
  QCOMPARE(player.Player()->playbackState(), QMediaPlayer::StoppedState);
  QCOMPARE(driver.Boxes().size(), 0);
}

// Each typed path opens its own file, whatever was opened before from
// wherever: a file, then one from another folder, then the first again.
void MediaPlayerTest::typedPathOpensThatFileAfterOneFromAnotherFolder() {
  QTemporaryDir otherFolder;
  const QString first = media_.Path(MediaKind::Wav), other = otherFolder.filePath("other.wav");
  QVERIFY(QFile::copy(first, other));
  ModalDriver driver;
  LinkedWindow linked;
  TMediaPlayer& player = *linked.form->MediaPlayer1;
  for (const QString& typed : {first, other, first}) {
    driver.TypeInNextDialog(typed);
    linked.form->Button1->click();
    QCOMPARE(player.FileName(), typed);
    QCOMPARE(player.Player()->source(), QUrl::fromLocalFile(typed));
  }
  QCOMPARE(driver.DialogsAnswered(), 3);
  QCOMPARE(driver.Boxes().size(), 0);
}

void MediaPlayerTest::cancellingDialogKeepsPlayingFile() {
  ModalDriver driver;
  LinkedWindow linked;
  TMediaPlayer& player = *linked.form->MediaPlayer1;
  driver.TypeInNextDialog(media_.Path(MediaKind::Mp3));
  linked.form->Button1->click();
  player.Button(TMediaButton::Play)->click();
  QTRY_COMPARE(player.Player()->playbackState(), QMediaPlayer::PlayingState);
  const int device = player.DeviceID();
  driver.CancelNextDialog();
  linked.form->Button1->click();
  QCOMPARE(driver.DialogsAnswered(), 2);
  QCOMPARE(player.DeviceID(), device);
  QCOMPARE(player.FileName(), media_.Path(MediaKind::Mp3));
  QCOMPARE(player.Player()->playbackState(), QMediaPlayer::PlayingState);
  QCOMPARE(driver.Boxes().size(), 0);
}

// A closed dialog does no work for changes in the folder it showed (the
// window's thread would spend it), and shows them when it opens again.
void MediaPlayerTest::closedDialogLeavesItsFolderAlone() {
  ModalDriver driver;
  LinkedWindow linked;
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  QVERIFY(QFile(folder.filePath("first.wav")).open(QIODevice::WriteOnly));
  QFileDialog& dialog = *linked.form->OpenDialog1;
  dialog.setDirectory(folder.path());
  const auto* model = dialog.findChild<QFileSystemModel*>();
  QVERIFY(model != nullptr);
  const auto listed = [&] { return model->rowCount(model->index(folder.path())); };
  driver.CancelNextDialog();
  linked.form->Button1->click();
  QTRY_COMPARE(listed(), 1);
  QVERIFY(QFile(folder.filePath("second.wav")).open(QIODevice::WriteOnly));
  QTest::qWait(1000);
  QCOMPARE(listed(), 1);
  driver.CancelNextDialog();
  linked.form->Button1->click();
  QCOMPARE(driver.DialogsAnswered(), 2);
  QTRY_COMPARE(listed(), 2);
}

// Typing a name brings up the dialog's completion list; Return accepts the
// dialog but Qt leaves the list open, where it would swallow the user's next
// click in the window.
void MediaPlayerTest::typedNameLeavesNoPopupBehind() {
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  driver.TypeInNextDialog(media_.Path(MediaKind::Wav), ModalDriver::Typing::KeyByKey);
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  QCOMPARE(driver.DialogsAnswered(), 1);
  QVERIFY(driver.CompletionListSeen());
  QCOMPARE(form.MediaPlayer1->FileName(), media_.Path(MediaKind::Wav));
  QVERIFY(form.MediaPlayer1->DeviceID() != 0);
  QVERIFY(QApplication::activePopupWidget() == nullptr);
  QTest::mouseClick(form.CheckBox1, Qt::LeftButton, {}, QPoint(7, form.CheckBox1->height() / 2));
  QVERIFY(form.CheckBox1->isChecked());
  QCOMPARE(linked.device.Receive(), QByteArray("1"));
}

void MediaPlayerTest::unplayableFileShowsErrorBox_data() {
  QTest::addColumn<bool>("exists");
  QTest::addColumn<QString>("shown");
  QTest::newRow("typed name of no file") << false << "Resource not found.";
  QTest::newRow("file that is not media") << true << "Could not determine type of stream.";
}

// One failure, one box; the player is left without media and the window
// goes on showing readings.
void MediaPlayerTest::unplayableFileShowsErrorBox() {
  QFETCH(bool, exists);
  QFETCH(QString, shown);
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  driver.TypeInNextDialog(media_.Path(MediaKind::Wav));
  const QString unplayable = exists ? media_.Path(MediaKind::NotMedia) : media_.MissingPath();
  driver.TypeInNextDialog(unplayable);
  form.Button1->click();
  QVERIFY(form.MediaPlayer1->DeviceID() != 0);
  form.Button1->click();
  QCOMPARE(driver.DialogsAnswered(), 2);
  QCOMPARE(form.MediaPlayer1->FileName(), unplayable);
  QTRY_COMPARE(driver.BoxTexts(), QStringList{shown});
  QTest::qWait(300);
  QCOMPARE(driver.Boxes().size(), 1);
  QCOMPARE(driver.Boxes().first().Icon, QMessageBox::Critical);
  QCOMPARE(form.MediaPlayer1->DeviceID(), 0);
  QVERIFY(form.MediaPlayer1->Player() == nullptr);
  linked.device.Send(SampleBytes(1023));
  QTRY_COMPARE(form.Edit1->text(), QStringLiteral("5.00"));
  QCOMPARE(driver.Boxes().size(), 1);
}

PELK_UI_TEST_MAIN(MediaPlayerTest)
#include "test_media_player.moc"
