// The window as its users meet it: legible in any colour scheme (measured
// on the rendered window), a reading shown greyed once the device is gone,
// the program's own icon, and names and values for assistive technology.

#include "comport.h"
#include "legible_colours.h"
#include "linked_window.h"
#include "modal_driver.h"
#include "test_main.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <map>

namespace {

void ShowAndWait(QWidget& window) {
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
}

QColor CommonestColour(const QImage& image) {
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  return QColor(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                  return a.second < b.second;
                })->first);
}

// The contrast against `background` of the region's pixel that stands out most.
double FarthestContrast(const QImage& image, const QRect& region, const QColor& background) {
  double farthest = 1;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      farthest = std::max(farthest, ContrastRatio(QColor(image.pixel(x, y)), background));
  return farthest;
}

// Regions of the window's client area: each label's text, then the frames
// of the check box's indicator, the bar's bare track (the reading shown is
// at half) and the text box's left edge.
struct Region {
  const char* name;
  QRect rect;
  double leastContrast;
};
constexpr double kText = 4.5, kControl = 3;
const Region kRegions[] = {
    {"VOLUME", {152, 120, 45, 13}, kText},  {"5 V", {140, 142, 16, 13}, kText},
    {"0", {154, 282, 6, 13}, kText},        {"ADC ch 1", {14, 156, 46, 13}, kText},
    {"Volt", {77, 170, 18, 13}, kText},     {"LED", {34, 212, 40, 17}, kText},
    {"indicator", {14, 212, 18, 17}, kControl}, {"track", {168, 142, 15, 60}, kControl},
    {"text box", {14, 174, 2, 12}, kControl},
};

// How the reading looks: the contrast of the text box's figures against its
// own fill, and the colour saturation (0 to 255) of the bar's fill.
struct Looks {
  double figuresContrast;
  int fillSaturation;
};
Looks LooksOfReading(TForm1& form) {
  const QImage box = form.Edit1->grab().toImage();
  const QRect inside = box.rect().adjusted(2, 2, -2, -2);
  const QColor fill = box.pixelColor(inside.right(), inside.center().y());  // right of the figures
  const QImage bar = form.ProgressBar1->grab().toImage();
  const QColor barFill = bar.pixelColor(bar.width() / 2, bar.height() - 20);
  return {FarthestContrast(box, inside, fill), barFill.hsvSaturation()};
}

// A scheme's colours for the roles that matter here.
QPalette Scheme(QColor window, QColor windowText, QColor base, QColor text, QColor captionText) {
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, windowText);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::HighlightedText, captionText);
  return palette;
}

}  // namespace

class WindowUsabilityTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { platformPalette_ = QApplication::palette(); }
  void cleanup() { QApplication::setPalette(platformPalette_); }

  void legibleInEveryScheme_data();
  void legibleInEveryScheme();
  void readingGreyedOnceDeviceIsGone_data();
  void readingGreyedOnceDeviceIsGone();
  void programIcon();
  void accessibleNamesAndValues();

 private:
  QPalette platformPalette_;
};

void WindowUsabilityTest::legibleInEveryScheme_data() {
  QTest::addColumn<bool>("platformScheme");
  QTest::addColumn<QPalette>("scheme");
  QTest::addColumn<bool>("changedWhileShown");
  QTest::newRow("platform's own") << true << QPalette() << false;
  // Caption text near black on a light scheme, near white on a dark one,
  // mid grey in a third: each the window text's own colour, or close to it.
  const QPalette light = Scheme(Qt::white, Qt::black, QColor(0xc8c8c8), QColor(0x0a0a0a), QColor(0x0a0a0a));
  const QPalette dark = Scheme(QColor(0x222020), Qt::white, QColor(0x3d3d3d), Qt::white, QColor(0xf9f9f9));
  const QPalette grey = Scheme(QColor(0xb0b0b0), QColor(0xb0b0b0), Qt::white, Qt::black, QColor(0xb0b0b0));
  QTest::newRow("light, at start") << false << light << false;
  QTest::newRow("dark, at start") << false << dark << false;
  QTest::newRow("dark, changed while shown") << false << dark << true;
  QTest::newRow("grey, changed while shown") << false << grey << true;
}

void WindowUsabilityTest::legibleInEveryScheme() {
  QFETCH(bool, platformScheme);
  QFETCH(QPalette, scheme);
  QFETCH(bool, changedWhileShown);
  if (!platformScheme && !changedWhileShown) QApplication::setPalette(scheme);
  LinkedWindow linked;
  TForm1& form = *linked.form;
  ShowAndWait(form);
  linked.device.Send(SampleBytes(512));
  QTRY_COMPARE(form.ProgressBar1->value(), 50);
  if (changedWhileShown) QApplication::setPalette(scheme);
  const QImage shot = form.grab().toImage();
  const QColor background = CommonestColour(shot);
  QCOMPARE(background, QApplication::palette().color(QPalette::HighlightedText));
  QStringList faults;
  for (const Region& region : kRegions) {
    const double contrast = FarthestContrast(shot, region.rect, background);
    if (contrast < region.leastContrast)
      faults << QString("%1 %2:1").arg(region.name).arg(contrast, 0, 'f', 2);
  }
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join(", ")));
}

void WindowUsabilityTest::readingGreyedOnceDeviceIsGone_data() {
  QTest::addColumn<bool>("platformScheme");
  QTest::addColumn<QPalette>("scheme");
  QTest::newRow("platform's own") << true << QPalette();
  // A scheme whose disabled colours are its active ones (as some desktop
  // schemes have it for the highlight).
  QPalette alike = QApplication::palette();
  for (int role = 0; role < QPalette::NColorRoles; ++role)
    alike.setColor(QPalette::Disabled, QPalette::ColorRole(role),
                   alike.color(QPalette::Active, QPalette::ColorRole(role)));
  QTest::newRow("disabled alike active") << false << alike;
}

// The link closes quietly when the device goes away; from then on the last
// reading stands greyed, and nothing else changes: no box, the LED box and
// the player as they were. Measured on the rendered controls: the figures
// stand out less from the box, and the bar's fill loses its colour.
void WindowUsabilityTest::readingGreyedOnceDeviceIsGone() {
  QFETCH(bool, platformScheme);
  QFETCH(QPalette, scheme);
  if (!platformScheme) QApplication::setPalette(scheme);
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  ShowAndWait(form);
  linked.device.Send(SampleBytes(512));
  QTRY_COMPARE(form.Edit1->text(), QStringLiteral("2.50"));
  QVERIFY(form.Edit1->isEnabled());
  QVERIFY(form.ProgressBar1->isEnabled());
  const Looks live = LooksOfReading(form);
  QVERIFY2(live.fillSaturation > 100, qPrintable(QString::number(live.fillSaturation)));

  QSignalSpy lost(form.ComPort1, &TComPort::DeviceLost);
  linked.device.CloseMaster();
  QVERIFY(lost.wait(10000));
  QVERIFY(!form.Edit1->isEnabled());
  QVERIFY(!form.ProgressBar1->isEnabled());
  QCOMPARE(form.Edit1->text(), QStringLiteral("2.50"));
  QCOMPARE(form.ProgressBar1->value(), 50);
  const Looks greyed = LooksOfReading(form);
  QVERIFY2(greyed.figuresContrast < live.figuresContrast / 1.5,
           qPrintable(QString("figures %1:1, live %2:1").arg(greyed.figuresContrast).arg(live.figuresContrast)));
  QVERIFY2(greyed.fillSaturation < 40, qPrintable(QString("fill saturation %1").arg(greyed.fillSaturation)));
  QVERIFY(QAccessible::queryAccessibleInterface(form.Edit1)->state().disabled);
  QVERIFY(form.CheckBox1->isEnabled());
  QVERIFY(form.Button1->isEnabled());
  QTest::qWait(200);
  QCOMPARE(driver.Boxes().size(), 0);
}

// The icon is the project's drawing: its blue bar fill and red LED, drawn
// at the size asked for.
void WindowUsabilityTest::programIcon() {
  LinkedWindow linked;
  TForm1& form = *linked.form;
  QVERIFY(!QApplication::windowIcon().isNull());
  const QImage icon = form.windowIcon().pixmap(64, 64).toImage();
  QCOMPARE(icon.size(), QSize(64, 64));
  QCOMPARE(icon.pixelColor(47, 45), QColor(0x3096d8));
  QCOMPARE(icon.pixelColor(17, 53), QColor(0xe53935));
  QCOMPARE(form.windowIcon().pixmap(256, 256).size(), QSize(256, 256));
}

// What a screen reader announces: the label's name, the reading, and for
// the text box its unit.
void WindowUsabilityTest::accessibleNamesAndValues() {
  LinkedWindow linked;
  TForm1& form = *linked.form;
  ShowAndWait(form);
  linked.device.Send(SampleBytes(512));
  QTRY_COMPARE(form.Edit1->text(), QStringLiteral("2.50"));

  QAccessibleInterface* text = QAccessible::queryAccessibleInterface(form.Edit1);
  QVERIFY(text != nullptr);
  QCOMPARE(text->role(), QAccessible::EditableText);
  QCOMPARE(text->text(QAccessible::Name), QStringLiteral("ADC ch 1"));
  QCOMPARE(text->text(QAccessible::Description), QStringLiteral("Volt"));
  QCOMPARE(text->text(QAccessible::Value), QStringLiteral("2.50"));

  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form.ProgressBar1);
  QVERIFY(bar != nullptr);
  QCOMPARE(bar->role(), QAccessible::ProgressBar);
  QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("VOLUME"));
  QVERIFY(bar->valueInterface() != nullptr);
  QCOMPARE(bar->valueInterface()->currentValue().toInt(), 50);
  QCOMPARE(bar->valueInterface()->minimumValue().toInt(), 0);
  QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 100);

  linked.device.Send(SampleBytes(256));
  QTRY_COMPARE(text->text(QAccessible::Value), QStringLiteral("1.25"));
  QCOMPARE(bar->valueInterface()->currentValue().toInt(), 25);
}

PELK_UI_TEST_MAIN(WindowUsabilityTest)
#include "test_window_usability.moc"
