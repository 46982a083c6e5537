// A video on a real X display: its window shows the clip's pictures, and
// showing them loads no OpenGL driver, which stayed loaded for the rest of
// the run (and set up late, at the first Play).

#include "media_files.h"
#include "media_player.h"
#include "test_main.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMediaPlayer>
#include <QScreen>
#include <QSet>
#include <QToolButton>
#include <QVideoWidget>
#include <QtTest>

namespace {

// The shared objects mapped into this process whose names hold `part`.
QStringList MappedLibraries(const QString& part) {
  QFile maps("/proc/self/maps");
  if (!maps.open(QIODevice::ReadOnly)) return {"(no /proc/self/maps)"};
  QSet<QString> found;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    if (line.contains('/') && path.contains(part)) found.insert(path);
  }
  return found.values();
}

}  // namespace

class VideoOnXTest : public QObject {
  Q_OBJECT

 private slots:
  void videoIsPaintedWithoutOpenGl();

 private:
  MediaFiles media_;
};

void VideoOnXTest::videoIsPaintedWithoutOpenGl() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  TMediaPlayer player;  // not shown: nothing but the video window on the screen
  player.SetFileName(media_.Path(MediaKind::Mp4H264));
  player.Open();
  QVideoWidget* window = player.VideoWindow();
  QVERIFY(window != nullptr);
  player.Button(TMediaButton::Play)->click();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  // The clip's test pattern: bars of several colours, where an unpainted
  // window is one colour.
  QTRY_VERIFY_WITH_TIMEOUT(
      DistinctColours(window->screen()->grabWindow(window->winId()).toImage()) >= 6, 10000);
  for (const char* driver : {"_dri.so", "libgallium", "libLLVM"})
    QVERIFY2(MappedLibraries(driver).isEmpty(), qPrintable(MappedLibraries(driver).join(", ")));
}

PELK_UI_TEST_MAIN(VideoOnXTest)
#include "test_video_on_x.moc"
