// The video window beside the program's window, on a real X server with a
// window manager, worked with the mouse through the X server (XTEST) as a
// user works it: the window of a large video and of a small one lies in
// the screen's free part beside the main window, never over it, also after
// the user has dragged the main window, and over many opens; a place the
// user dragged the video to is kept while it stays free; closing the video
// window through the window manager stops the video, and Play shows it
// again. Run at the screen size in SCREEN_SIZE (with_window_manager.sh).

#include "linked_window.h"
#include "media_files.h"
#include "media_player.h"
#include "test_main.h"

#include <QGuiApplication>
#include <QImage>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <QVideoWidget>
#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(MediaKind)

namespace {

QString Described(const QRect& rect) {
  return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString Output(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(10000);
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

int Field(const QString& text, const QString& name) {
  const QRegularExpressionMatch match =
      QRegularExpression(QRegularExpression::escape(name) + R"(:\s*(-?\d+))").match(text);
  return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// A window as the X server and the window manager have it, not as Qt
// believes it to be: its client area and the frame around it.
struct Framed {
  QRect client;
  QMargins frame;
  QRect Outer() const { return client.marginsAdded(frame); }
};

// None until the window manager has framed the window and it is in view.
std::optional<Framed> OnScreen(const QWidget& window) {
  const QString id = QString::number(window.winId());
  const QString info = Output("xwininfo", {"-id", id});
  const QRegularExpressionMatch extents =
      QRegularExpression(R"(= (\d+), (\d+), (\d+), (\d+))")
          .match(Output("xprop", {"-id", id, "_NET_FRAME_EXTENTS"}));
  if (!info.contains("IsViewable") || !extents.hasMatch()) return std::nullopt;
  const QRect client(Field(info, "Absolute upper-left X"), Field(info, "Absolute upper-left Y"),
                     Field(info, "Width"), Field(info, "Height"));
  return Framed{client, QMargins(extents.captured(1).toInt(), extents.captured(3).toInt(),
                                 extents.captured(2).toInt(), extents.captured(4).toInt())};
}

QRect OuterOnScreen(const QWidget& window) {
  const std::optional<Framed> framed = OnScreen(window);
  return framed ? framed->Outer() : QRect();
}

// Mouse and keys through the X server; a command it did not take fails.
bool Xdotool(const QStringList& arguments) {
  return QProcess::execute("xdotool", arguments) == 0;
}

// Drags a framed window by its title bar, in steps, as a hand does.
bool DragBy(const QWidget& window, const QPoint& by) {
  const std::optional<Framed> framed = OnScreen(window);
  if (!framed) return false;
  const QRect outer = framed->Outer();
  const QPoint from(outer.left() + outer.width() / 3, outer.top() + framed->frame.top() / 2);
  QStringList steps{"mousemove", QString::number(from.x()), QString::number(from.y()),
                    "sleep", "0.1", "mousedown", "1"};
  for (int step = 1; step <= 4; ++step) {
    const QPoint to = from + by * step / 4;
    steps << "sleep" << "0.1" << "mousemove" << QString::number(to.x()) << QString::number(to.y());
  }
  steps << "sleep" << "0.1" << "mouseup" << "1";
  return Xdotool(steps);
}

// A click on the window manager's close button, the rightmost of the title
// bar.
bool ClickCloseButton(const QWidget& window) {
  const std::optional<Framed> framed = OnScreen(window);
  if (!framed) return false;
  const QRect outer = framed->Outer();
  const int title = framed->frame.top();
  return Xdotool({"mousemove", QString::number(outer.right() - title / 2),
                  QString::number(outer.top() + title / 2), "click", "1"});
}

// Drags a framed window's bottom-right corner, which resizes it.
bool DragCornerBy(const QWidget& window, const QPoint& by) {
  const QRect outer = OuterOnScreen(window);
  if (outer.isEmpty()) return false;
  const QPoint from = outer.bottomRight() - QPoint(1, 1), to = from + by;
  return Xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep",
                  "0.1", "mousedown", "1", "sleep", "0.1", "mousemove",
                  QString::number(from.x() + by.x() / 2), QString::number(from.y() + by.y() / 2),
                  "sleep", "0.1", "mousemove", QString::number(to.x()), QString::number(to.y()),
                  "sleep", "0.1", "mouseup", "1"});
}

// A shown window, framed by the window manager.
void WaitUntilFramed(QWidget& window) {
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTRY_VERIFY(OnScreen(window).has_value());
}

bool Near(const QPoint& place, const QPoint& wanted) {
  return (place - wanted).manhattanLength() < 40;
}

// The drag has ended near `wanted`, and the window manager has told the
// program so (it does once the button is up), as it has by the time a
// user goes on.
void WaitUntilDragged(const QWidget& window, const QPoint& wanted) {
  QTRY_VERIFY2(Near(OuterOnScreen(window).topLeft(), wanted) &&
                   window.frameGeometry() == OuterOnScreen(window),
               qPrintable(QString("window at %1, the program has it at %2")
                              .arg(Described(OuterOnScreen(window)),
                                   Described(window.frameGeometry()))));
}

}  // namespace

class VideoWindowPlaceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void besideTheMainWindow_data();
  void besideTheMainWindow();
  void besideOverManyOpens();
  void draggedPlaceKeptWhileFree();
  void resizedWindowKeptWhileFree();
  void closingTheWindowStops_data();
  void closingTheWindowStops();

 private:
  void OpenAndPlay(MediaKind kind);
  // Why the video window does not stand beside the main window, or empty.
  QString NotBeside() const;
  // Where the video window and the main window stand.
  QString Where() const;

  MediaFiles media_;
  std::unique_ptr<LinkedWindow> linked_;
  TMediaPlayer* player_ = nullptr;
};

void VideoWindowPlaceTest::initTestCase() {
  QVERIFY2(QGuiApplication::platformName() == "xcb", "needs an X server with a window manager");
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  qInfo("screen %dx%d", screen.width(), screen.height());
}

// The program's window, at its stored place, framed.
void VideoWindowPlaceTest::init() {
  linked_ = std::make_unique<LinkedWindow>();
  player_ = linked_->form->MediaPlayer1;
  linked_->form->show();
  WaitUntilFramed(*linked_->form);
}

void VideoWindowPlaceTest::cleanup() {
  player_ = nullptr;
  linked_.reset();
}

void VideoWindowPlaceTest::OpenAndPlay(MediaKind kind) {
  player_->SetFileName(media_.Path(kind));
  player_->Open();
  player_->Button(TMediaButton::Play)->click();
  QTRY_COMPARE(player_->Player()->playbackState(), QMediaPlayer::PlayingState);
  QVERIFY(player_->VideoWindow() != nullptr);
  WaitUntilFramed(*player_->VideoWindow());
}

// Inside the screen's available area, clear of the main window's frame and
// against one of its sides, showing the video in its own shape (within the
// pixel that rounding takes).
QString VideoWindowPlaceTest::NotBeside() const {
  const QWidget& video = *player_->VideoWindow();
  const std::optional<Framed> shown = OnScreen(video);
  if (!shown) return "not in view";
  const QRect outer = shown->Outer(), main = OuterOnScreen(*linked_->form);
  const QRect area = video.screen()->availableGeometry();
  const QSize own = player_->Player()->metaData().value(QMediaMetaData::Resolution).toSize();
  const QSize client = shown->client.size();
  if (!area.contains(outer)) return "off the area: " + Where();
  if (outer.intersects(main)) return "over the main window: " + Where();
  const bool against = outer.left() == main.right() + 1 || outer.right() + 1 == main.left() ||
                       outer.top() == main.bottom() + 1 || outer.bottom() + 1 == main.top();
  if (!against) return "not against the main window: " + Where();
  const qint64 skew = qint64(client.width()) * own.height() - qint64(client.height()) * own.width();
  if (qAbs(skew) > qMax(own.width(), own.height())) return "out of shape: " + Where();
  return {};
}

QString VideoWindowPlaceTest::Where() const {
  const std::optional<Framed> video = OnScreen(*player_->VideoWindow());
  if (!video) return "video not in view";
  return QString("video %1 (shows %2x%3), main %4, area %5")
      .arg(Described(video->Outer()))
      .arg(video->client.width())
      .arg(video->client.height())
      .arg(Described(OuterOnScreen(*linked_->form)),
           Described(player_->VideoWindow()->screen()->availableGeometry()));
}

void VideoWindowPlaceTest::besideTheMainWindow_data() {
  QTest::addColumn<MediaKind>("kind");
  QTest::addColumn<QPoint>("dragMainBy");
  QTest::newRow("1080p") << MediaKind::FullHdVideo << QPoint();
  QTest::newRow("1080p, main window dragged right") << MediaKind::FullHdVideo << QPoint(600, 150);
  QTest::newRow("small clip") << MediaKind::Mp4H264 << QPoint();
  QTest::newRow("small clip, main window dragged down") << MediaKind::Mp4H264 << QPoint(50, 400);
}

// Then the main window is dragged over the video, which moves aside.
void VideoWindowPlaceTest::besideTheMainWindow() {
  QFETCH(MediaKind, kind);
  QFETCH(QPoint, dragMainBy);
  QWidget& main = *linked_->form;
  if (!dragMainBy.isNull()) {
    const QPoint wanted = OuterOnScreen(main).topLeft() + dragMainBy;
    QVERIFY(DragBy(main, dragMainBy));
    WaitUntilDragged(main, wanted);
  }
  OpenAndPlay(kind);
  QTRY_COMPARE(NotBeside(), QString());
  qInfo("%s", qPrintable(Where()));
  const QRect video = OuterOnScreen(*player_->VideoWindow());
  QVERIFY(DragBy(main, video.center() - OuterOnScreen(main).center()));
  QTRY_VERIFY2(Near(OuterOnScreen(main).center(), video.center()),
               qPrintable("main window at " + Described(OuterOnScreen(main))));
  QTRY_COMPARE(NotBeside(), QString());
  qInfo("main window dragged over it: %s", qPrintable(Where()));
}

// Each open places the window anew. Placed by its frame, as Qt has it, it
// stood over the main window now and then (at the 9th open, the 20th).
void VideoWindowPlaceTest::besideOverManyOpens() {
  for (int open = 1; open <= 25; ++open) {
    OpenAndPlay(MediaKind::FullHdVideo);
    QTRY_VERIFY2(NotBeside().isEmpty(), qPrintable(QString("open %1: %2").arg(open).arg(NotBeside())));
  }
}

void VideoWindowPlaceTest::draggedPlaceKeptWhileFree() {
  OpenAndPlay(MediaKind::Mp4H264);
  QTRY_COMPARE(NotBeside(), QString());
  QWidget& video = *player_->VideoWindow();
  const QPoint wanted = OuterOnScreen(video).topLeft() + QPoint(300, 120);
  QVERIFY(DragBy(video, QPoint(300, 120)));
  WaitUntilDragged(video, wanted);
  const QRect dragged = OuterOnScreen(video);
  // Shown again, and opened again, it stays where the user put it.
  player_->Button(TMediaButton::Stop)->click();
  player_->Button(TMediaButton::Play)->click();
  QTRY_VERIFY(video.isVisible());
  WaitUntilFramed(video);
  QTRY_COMPARE(OuterOnScreen(video), dragged);
  OpenAndPlay(MediaKind::Mp4H264);
  QTRY_COMPARE(OuterOnScreen(video), dragged);
  // Dragged over the main window, it goes back beside it.
  QVERIFY(DragBy(video, OuterOnScreen(*linked_->form).center() - dragged.center()));
  QTRY_COMPARE(NotBeside(), QString());
}

// Closed and shown again, it keeps the size the user gave it; a new video
// sets the size anew.
void VideoWindowPlaceTest::resizedWindowKeptWhileFree() {
  OpenAndPlay(MediaKind::LongVideo);
  QTRY_COMPARE(NotBeside(), QString());
  QWidget& video = *player_->VideoWindow();
  const QRect placed = OuterOnScreen(video);
  QVERIFY(DragCornerBy(video, QPoint(80, 60)));
  QTRY_VERIFY2(OuterOnScreen(video).width() > placed.width() + 40 &&
                   video.frameGeometry() == OuterOnScreen(video),
               qPrintable(QString("window at %1, the program has it at %2")
                              .arg(Described(OuterOnScreen(video)),
                                   Described(video.frameGeometry()))));
  const QRect resized = OuterOnScreen(video);
  QVERIFY(ClickCloseButton(video));
  QTRY_VERIFY(!video.isVisible());
  player_->Button(TMediaButton::Play)->click();
  WaitUntilFramed(video);
  QTRY_COMPARE(OuterOnScreen(video), resized);
  OpenAndPlay(MediaKind::LongVideo);
  QTRY_COMPARE(OuterOnScreen(video), placed);
}

void VideoWindowPlaceTest::closingTheWindowStops_data() {
  QTest::addColumn<bool>("pausedFirst");
  QTest::newRow("playing") << false;
  QTest::newRow("paused") << true;
}

// By a click on the window manager's close button (openbox never gives
// this window, which takes no focus, the keyboard, so Alt+F4 would close
// the main window); then Play shows the window and its pictures again.
void VideoWindowPlaceTest::closingTheWindowStops() {
  QFETCH(bool, pausedFirst);
  OpenAndPlay(MediaKind::LongVideo);
  QWidget& video = *player_->VideoWindow();
  QMediaPlayer& backend = *player_->Player();
  if (pausedFirst) {
    player_->Button(TMediaButton::Pause)->click();
    QTRY_COMPARE(backend.playbackState(), QMediaPlayer::PausedState);
  }
  QVERIFY(ClickCloseButton(video));
  QTRY_COMPARE(backend.playbackState(), QMediaPlayer::StoppedState);
  QTRY_VERIFY(!video.isVisible());
  QVERIFY(player_->Button(TMediaButton::Play)->isEnabled());
  QVERIFY(!player_->Button(TMediaButton::Pause)->isEnabled());
  QVERIFY(!player_->Button(TMediaButton::Stop)->isEnabled());
  player_->Button(TMediaButton::Play)->click();
  QTRY_COMPARE(backend.playbackState(), QMediaPlayer::PlayingState);
  WaitUntilFramed(video);
  QTRY_VERIFY_WITH_TIMEOUT(
      DistinctColours(video.screen()->grabWindow(video.winId()).toImage()) >= 6, 10000);
}

PELK_UI_TEST_MAIN(VideoWindowPlaceTest)
#include "test_video_window_place.moc"
