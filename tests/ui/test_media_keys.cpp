// The media player from the keyboard, in the real window under a window
// manager, with keys pressed as a user presses them: through the X server
// (XTEST), to whichever window has the focus. Space on Play, Pause or Stop
// leaves the focus on the button that undoes what it did, and a video's
// window, shown on Play, leaves the focus in the main window.

#include "linked_window.h"
#include "media_files.h"
#include "media_player.h"
#include "test_main.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QProcess>
#include <QToolButton>
#include <QVideoWidget>
#include <QtTest>

Q_DECLARE_METATYPE(MediaKind)

namespace {

using State = QMediaPlayer::PlaybackState;

// One real key stroke; a key the X server did not take fails the test.
void StrikeKey(const QString& key) {
  QCOMPARE(QProcess::execute("xdotool", {"key", "--clearmodifiers", key}), 0);
}

QString FocusedName(const TMediaPlayer& player) {
  for (int index = 0; index < kMediaButtonCount; ++index)
    if (player.Button(TMediaButton(index))->hasFocus()) return MediaButtonName(TMediaButton(index));
  return QApplication::focusWidget() == nullptr ? "nothing" : "another widget";
}

// A shown window, framed by the window manager, which has decided by then
// whether it takes the focus; a moment more lets that decision arrive.
void WaitUntilManaged(QWidget& window) {
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTRY_VERIFY(window.frameGeometry() != window.geometry());
  QTest::qWait(300);
}

}  // namespace

class MediaKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void spaceLeavesTheFocusOnTheButtonThatUndoes_data();
  void spaceLeavesTheFocusOnTheButtonThatUndoes();

 private:
  MediaFiles media_;
};

void MediaKeysTest::initTestCase() {
  QVERIFY2(QGuiApplication::platformName() == "xcb", "needs an X server with a window manager");
}

void MediaKeysTest::spaceLeavesTheFocusOnTheButtonThatUndoes_data() {
  QTest::addColumn<MediaKind>("kind");
  QTest::addColumn<bool>("video");
  QTest::newRow("sound") << MediaKind::Wav << false;
  QTest::newRow("video") << MediaKind::Mp4H264 << true;
}

void MediaKeysTest::spaceLeavesTheFocusOnTheButtonThatUndoes() {
  QFETCH(MediaKind, kind);
  QFETCH(bool, video);
  LinkedWindow linked;
  TForm1& form = *linked.form;
  TMediaPlayer& player = *form.MediaPlayer1;
  player.SetFileName(media_.Path(kind));
  player.Open();
  form.show();
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  form.CheckBox1->setFocus(Qt::TabFocusReason);
  struct Stroke {
    const char* key;
    const char* focused;  // the button's name afterwards
    State state;
  };
  const Stroke strokes[] = {
      {"Tab", "Play", State::StoppedState},    {"space", "Pause", State::PlayingState},
      {"space", "Play", State::PausedState},   {"space", "Pause", State::PlayingState},
      {"Tab", "Stop", State::PlayingState},    {"space", "Play", State::StoppedState},
      {"space", "Pause", State::PlayingState},
  };
  for (const Stroke& stroke : strokes) {
    StrikeKey(stroke.key);
    QTRY_COMPARE(player.Player()->playbackState(), stroke.state);
    QTRY_COMPARE(FocusedName(player), QString(stroke.focused));
    if (video && stroke.state == State::PlayingState) {
      QVERIFY(player.VideoWindow() != nullptr && player.VideoWindow()->isVisible());
      WaitUntilManaged(*player.VideoWindow());
      QCOMPARE(QApplication::activeWindow(), &form);
    }
  }
}

PELK_UI_TEST_MAIN(MediaKeysTest)
#include "test_media_keys.moc"
