// Where a video's window goes beside the main window: worked out by hand
// for screens of 1280x1024 and 3840x2160 with the main window at its
// stored place (frame 251,158, 289x345), moved by the user, partly off the
// screen or over all of it, and a frame of 4 px with a 24 px title bar.

#include "video_placement.h"

#include <QtTest>

#include <optional>
#include <vector>

// Checks TVideoPlacement against exact rectangles: the strips the main window leaves free, where a
// framed video goes in them, and whether a given frame is in free room. Qt Test runs each slot
// once per row of the table its _data namesake fills. QFETCH finds a column by name and type, so
// both must change together in the two slots. Each row builds its own placement, so no row depends
// on another.
Q_DECLARE_METATYPE(std::optional<QPoint>)
Q_DECLARE_METATYPE(std::vector<QRect>)

namespace {

const QRect kSmallScreen(0, 0, 1280, 1024);
const QRect kLargeScreen(0, 0, 3840, 2160);
// Covers x 251 to 539 and y 158 to 502, so the first free column is 540 (251 + 289) and the first
// free row 503 (158 + 345). QRect's own right() and bottom() give the covered 539 and 502.
const QRect kStoredMain(251, 158, 289, 345);
// Left, top, right, bottom: the frame adds 8 px to a video's width and 28 px to its height.
const QMargins kFrame(4, 24, 4, 4);
const QSize kFullHd(1920, 1080);

}  // namespace

class VideoPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void freeRects_data();
  void freeRects();
  void frame_data();
  void frame();
  void free_data();
  void free();
};

void VideoPlacementTest::freeRects_data() {
  QTest::addColumn<QRect>("area");
  QTest::addColumn<QRect>("main");
  QTest::addColumn<std::vector<QRect>>("free");
  // Each strip runs the full length of the area, so neighbours overlap in the corners: the right
  // one is 1280 - 540 = 740 wide and the lower one 1024 - 503 = 521 high.
  QTest::newRow("right, below, left, above") << kSmallScreen << kStoredMain
      << std::vector<QRect>{{540, 0, 740, 1024}, {0, 503, 1280, 521}, {0, 0, 251, 1024},
                            {0, 0, 1280, 158}};
  QTest::newRow("against the top-left corner") << kSmallScreen << QRect(0, 0, 289, 345)
      << std::vector<QRect>{{289, 0, 991, 1024}, {0, 345, 1280, 679}};
  QTest::newRow("off the area") << kSmallScreen << QRect(1300, 0, 289, 345)
                                << std::vector<QRect>{kSmallScreen};
  QTest::newRow("not shown") << kSmallScreen << QRect() << std::vector<QRect>{kSmallScreen};
  // Reaches past every edge, so no strip is left and the list is empty, unlike the two rows
  // before, where nothing is covered and the whole area is one rectangle.
  QTest::newRow("over all of it") << kSmallScreen << QRect(-8, -8, 1300, 1100)
                                  << std::vector<QRect>{};
}

// Comparing vectors compares their order too: right, below, left, above, with empty strips left
// out.
void VideoPlacementTest::freeRects() {
  QFETCH(QRect, area);
  QFETCH(QRect, main);
  QFETCH(std::vector<QRect>, free);
  QCOMPARE(TVideoPlacement(area, main, kFrame).FreeRects(), free);
}

void VideoPlacementTest::frame_data() {
  QTest::addColumn<QRect>("area");
  QTest::addColumn<QRect>("main");
  QTest::addColumn<QMargins>("margins");
  QTest::addColumn<QSize>("video");
  QTest::addColumn<std::optional<QPoint>>("kept");
  QTest::addColumn<QRect>("outer");
  QTest::addColumn<QSize>("shown");  // the client area
  // Typed, because a row's value must have exactly its column's type; a bare std::nullopt would
  // not match.
  const std::optional<QPoint> none;
  // Right: 732x411 in 740x1024; below: 876x493 in 1280x521.
  QTest::newRow("1280x1024, 1080p: below, scaled") << kSmallScreen << kStoredMain << kFrame
      << kFullHd << none << QRect(251, 503, 884, 521) << QSize(876, 493);
  // 160x120 fits unscaled, and the frame's top lines up with the main window's, at y 158.
  QTest::newRow("1280x1024, small video: at the right side") << kSmallScreen << kStoredMain
      << kFrame << QSize(160, 120) << none << QRect(540, 158, 168, 148) << QSize(160, 120);
  QTest::newRow("3840x2160, 1080p: at the right side, own size") << kLargeScreen << kStoredMain
      << kFrame << kFullHd << none << QRect(540, 158, 1928, 1108) << kFullHd;
  // Ends at 1900 + 1928 = 3828 and 1000 + 1108 = 2108, inside 3840x2160 and clear of the main
  // window.
  QTest::newRow("3840x2160, kept where free") << kLargeScreen << kStoredMain << kFrame << kFullHd
      << std::optional<QPoint>(QPoint(1900, 1000)) << QRect(1900, 1000, 1928, 1108) << kFullHd;
  QTest::newRow("3840x2160, kept place over the main window") << kLargeScreen << kStoredMain
      << kFrame << kFullHd << std::optional<QPoint>(QPoint(1, 20))
      << QRect(540, 158, 1928, 1108) << kFullHd;
  // 2000 + 1928 = 3928 passes the right edge at 3840, so the kept place is dropped.
  QTest::newRow("3840x2160, kept place off the screen") << kLargeScreen << kStoredMain << kFrame
      << kFullHd << std::optional<QPoint>(QPoint(2000, 1000)) << QRect(540, 158, 1928, 1108)
      << kFullHd;
  // Moved right: the left strip (892x501 in 900x1024) beats below (624x351)
  // and the right strip, where 83x46 is too small.
  QTest::newRow("main window moved right: left of it") << kSmallScreen << QRect(900, 300, 289, 345)
      << kFrame << kFullHd << none << QRect(0, 300, 900, 529) << QSize(892, 501);
  // Only its part from x 0 counts: right 1083x609 beats below 979x551.
  QTest::newRow("main window partly off the screen") << kSmallScreen << QRect(-100, 100, 289, 345)
      << kFrame << kFullHd << none << QRect(189, 100, 1091, 637) << QSize(1083, 609);
  QTest::newRow("no main window: the whole area") << QRect(0, 0, 800, 600) << QRect()
      << QMargins() << kFullHd << none << QRect(0, 0, 800, 450) << QSize(800, 450);
  QTest::newRow("no main window, an area below a panel") << QRect(0, 30, 1280, 994) << QRect()
      << kFrame << QSize(160, 120) << none << QRect(0, 30, 168, 148) << QSize(160, 120);
  QTest::newRow("main window over all of it: the whole area") << kSmallScreen
      << QRect(0, 0, 1280, 1024) << kFrame << kFullHd << none << QRect(0, 0, 1280, 743)
      << QSize(1272, 715);
  // 640x480 at twice the scale: only a strip 62 px wide is free, 54x30 in it.
  QTest::newRow("no free room worth showing: the whole area") << QRect(0, 0, 640, 480)
      << QRect(62, 0, 578, 480) << kFrame << kFullHd << none << QRect(0, 0, 640, 383)
      << QSize(632, 355);
  // Taking the frame from 6x6 leaves a negative size; the video then keeps its own size and
  // overhangs the area.
  QTest::newRow("an area smaller than the frame") << QRect(0, 0, 6, 6) << QRect() << kFrame
      << QSize(160, 120) << none << QRect(0, 0, 168, 148) << QSize(160, 120);
}

// Client() must undo the frame that Frame() added: 884x521 gives back 876x493.
void VideoPlacementTest::frame() {
  QFETCH(QRect, area);
  QFETCH(QRect, main);
  QFETCH(QMargins, margins);
  QFETCH(QSize, video);
  QFETCH(std::optional<QPoint>, kept);
  QFETCH(QRect, outer);
  QFETCH(QSize, shown);
  const TVideoPlacement placement(area, main, margins);
  const QRect placed = placement.Frame(video, kept);
  QCOMPARE(placed, outer);
  QCOMPARE(placement.Client(placed).size(), shown);
}

void VideoPlacementTest::free_data() {
  QTest::addColumn<QRect>("outer");
  QTest::addColumn<bool>("free");
  QTest::newRow("against the right side") << QRect(540, 158, 168, 148) << true;
  // Column 539 is the main window's last, so a single shared column is enough to refuse the place.
  QTest::newRow("one pixel over the right side") << QRect(539, 158, 168, 148) << false;
  QTest::newRow("against the bottom edge") << QRect(0, 876, 168, 148) << true;
  // 877 + 148 = 1025, one row past 1024; at x 0 to 167 the main window plays no part.
  QTest::newRow("one pixel off the bottom edge") << QRect(0, 877, 168, 148) << false;
  QTest::newRow("over all of the main window") << QRect(0, 0, 1280, 743) << false;
}

void VideoPlacementTest::free() {
  QFETCH(QRect, outer);
  QFETCH(bool, free);
  QCOMPARE(TVideoPlacement(kSmallScreen, kStoredMain, kFrame).Free(outer), free);
}

// Rectangles, margins and sizes need no display, so this runs without a GUI application.
QTEST_GUILESS_MAIN(VideoPlacementTest)
#include "test_video_placement.moc"
