// The window as its users meet it: legible in any colour scheme (measured
// on the rendered window), a reading shown greyed once the device is gone,
// disabled media buttons that look disabled, the program's own icon, and
// names and values for assistive technology.

#include "comport.h"
#include "linked_window.h"
#include "media_files.h"
#include "media_player.h"
#include "modal_driver.h"
#include "test_main.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <map>
#include <vector>

namespace {

// Relative luminance and contrast ratio as WCAG 2.x defines them: sRGB
// channels made linear, weighted 0.2126 red, 0.7152 green, 0.0722 blue.
double RelativeLuminance(const QColor& colour) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

double Contrast(const QColor& first, const QColor& second) {
  const double a = RelativeLuminance(first), b = RelativeLuminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// One of qt6ct's bundled colour schemes, read as qt6ct lays them out: per
// colour group, one #aarrggbb colour for each role in QPalette's order.
QPalette Qt6ctScheme(const QString& name) {
  const QString path = QStringLiteral("/usr/share/qt6ct/colors/%1.conf").arg(name);
  if (!QFile::exists(path)) qFatal("%s is missing (tools/setup.sh installs qt6ct)", qPrintable(path));
  const QSettings file(path, QSettings::IniFormat);
  QPalette palette = QApplication::palette();
  const std::pair<const char*, QPalette::ColorGroup> groups[] = {
      {"active_colors", QPalette::Active}, {"inactive_colors", QPalette::Inactive},
      {"disabled_colors", QPalette::Disabled}};
  for (const auto& [key, group] : groups) {
    const QStringList colours = file.value(QStringLiteral("ColorScheme/") + key).toStringList();
    for (int role = 0; role < std::min<int>(colours.size(), QPalette::NColorRoles); ++role)
      palette.setColor(group, QPalette::ColorRole(role), QColor(colours[role].trimmed()));
  }
  return palette;
}

const char* const kQt6ctSchemes[] = {"airy", "darker", "dusk", "ia_ora", "sand", "simple", "waves"};

void ShowAndWait(QWidget& window) {
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
}

QColor CommonestColour(const QImage& image, QRect region = {}) {
  if (region.isNull()) region = image.rect();
  std::map<QRgb, int> counts;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x) ++counts[image.pixel(x, y)];
  return QColor(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                  return a.second < b.second;
                })->first);
}

// The contrast against `background` of the region's pixel that stands out most.
double FarthestContrast(const QImage& image, const QRect& region, const QColor& background) {
  double farthest = 1;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      farthest = std::max(farthest, Contrast(QColor(image.pixel(x, y)), background));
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
// A greyed control stands out less than this: less than a control must.
constexpr double kGreyed = 3;
const Region kRegions[] = {
    {"VOLUME", {152, 120, 45, 13}, kText},  {"5 V", {140, 142, 16, 13}, kText},
    {"0", {154, 282, 6, 13}, kText},        {"ADC ch 1", {14, 156, 46, 13}, kText},
    {"Volt", {77, 170, 18, 13}, kText},     {"LED", {34, 212, 40, 17}, kText},
    {"indicator", {14, 212, 18, 17}, kControl}, {"track", {168, 142, 15, 60}, kControl},
    {"text box", {14, 174, 2, 12}, kControl},
};

// The bar's fill against its bare track: the track's commonest colour
// above the reading shown (at half), and the median contrast to it of the
// pixels below, inside the bar's outline (styles shade the fill).
double FillContrast(const QImage& shot) {
  const QColor track = CommonestColour(shot, {170, 146, 11, 68});
  std::vector<double> fill;
  for (int y = 222; y < 290; ++y)
    for (int x = 170; x < 181; ++x) fill.push_back(Contrast(QColor(shot.pixel(x, y)), track));
  std::nth_element(fill.begin(), fill.begin() + fill.size() / 2, fill.end());
  return fill[fill.size() / 2];
}

// A button's icon against its face: the face's colour left of the icon,
// and the pixel inside the button's frame that stands out most from it.
double IconContrast(QToolButton& button) {
  const QImage image = button.grab().toImage();
  const QColor face = image.pixelColor(4, image.height() / 2);
  return FarthestContrast(image, image.rect().adjusted(4, 4, -4, -4), face);
}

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
  void disabledButtonsLookDisabled_data();
  void disabledButtonsLookDisabled();
  void programIcon();
  void accessibleNamesAndValues();

 private:
  QPalette platformPalette_;
  MediaFiles media_;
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
  // Saturated caption text, where the weights of red and blue decide which
  // text colour reads: black on pure red (5.3:1, white only 4.0:1), white
  // on pure blue (8.6:1, black only 2.4:1).
  const QPalette red = Scheme(Qt::white, Qt::black, Qt::white, Qt::black, QColor(0xff0000));
  const QPalette blue = Scheme(Qt::white, Qt::black, Qt::white, Qt::black, QColor(0x0000ff));
  QTest::newRow("red caption text") << false << red << false;
  QTest::newRow("blue caption text") << false << blue << true;
  for (const char* name : kQt6ctSchemes)
    QTest::newRow(qPrintable(QStringLiteral("qt6ct %1").arg(name))) << false << Qt6ctScheme(name) << false;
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
  const double fill = FillContrast(shot);
  if (fill < kControl) faults << QString("bar's fill on its track %1:1").arg(fill, 0, 'f', 2);
  QVERIFY2(faults.isEmpty(), qPrintable(faults.join(", ")));
}

void WindowUsabilityTest::readingGreyedOnceDeviceIsGone_data() {
  QTest::addColumn<bool>("platformScheme");
  QTest::addColumn<QPalette>("scheme");
  QTest::addColumn<bool>("colouredFill");
  QTest::newRow("platform's own") << true << QPalette() << true;
  // A scheme whose disabled colours are its active ones (as some desktop
  // schemes have it for the highlight).
  QPalette alike = QApplication::palette();
  for (int role = 0; role < QPalette::NColorRoles; ++role)
    alike.setColor(QPalette::Disabled, QPalette::ColorRole(role),
                   alike.color(QPalette::Active, QPalette::ColorRole(role)));
  QTest::newRow("disabled alike active") << false << alike << true;
  // sand's disabled text is a dark grey nearly as strong as its black.
  for (const char* name : kQt6ctSchemes) {
    const QPalette scheme = Qt6ctScheme(name);
    QTest::newRow(qPrintable(QStringLiteral("qt6ct %1").arg(name)))
        << false << scheme << (scheme.color(QPalette::Highlight).hsvSaturation() > 100);
  }
}

// The link closes quietly when the device goes away; from then on the last
// reading stands greyed, and nothing else changes: no box, the LED box and
// the player as they were. Measured on the rendered controls: the figures
// stand out at most half as much from the box, and less than a control must
// (yet are still there); the bar's fill loses its colour but not its level.
void WindowUsabilityTest::readingGreyedOnceDeviceIsGone() {
  QFETCH(bool, platformScheme);
  QFETCH(QPalette, scheme);
  QFETCH(bool, colouredFill);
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
  if (colouredFill) QVERIFY2(live.fillSaturation > 100, qPrintable(QString::number(live.fillSaturation)));

  QSignalSpy lost(form.ComPort1, &TComPort::DeviceLost);
  linked.device.CloseMaster();
  QVERIFY(lost.wait(10000));
  QVERIFY(!form.Edit1->isEnabled());
  QVERIFY(!form.ProgressBar1->isEnabled());
  QCOMPARE(form.Edit1->text(), QStringLiteral("2.50"));
  QCOMPARE(form.ProgressBar1->value(), 50);
  const Looks greyed = LooksOfReading(form);
  const double fill = FillContrast(form.grab().toImage());
  qInfo("figures %.2f:1 live, %.2f:1 greyed; greyed fill on its track %.2f:1", live.figuresContrast,
        greyed.figuresContrast, fill);
  QVERIFY2(greyed.figuresContrast <= live.figuresContrast / 2 && greyed.figuresContrast < kGreyed &&
               greyed.figuresContrast > 1.2,
           qPrintable(QString("figures %1:1, live %2:1").arg(greyed.figuresContrast).arg(live.figuresContrast)));
  QVERIFY2(greyed.fillSaturation < 40, qPrintable(QString("fill saturation %1").arg(greyed.fillSaturation)));
  QVERIFY2(fill >= kControl, qPrintable(QString("greyed fill on its track %1:1").arg(fill)));
  QVERIFY(QAccessible::queryAccessibleInterface(form.Edit1)->state().disabled);
  QVERIFY(form.CheckBox1->isEnabled());
  QVERIFY(form.Button1->isEnabled());
  QTest::qWait(200);
  QCOMPARE(driver.Boxes().size(), 0);
}

void WindowUsabilityTest::disabledButtonsLookDisabled_data() {
  QTest::addColumn<bool>("platformScheme");
  QTest::addColumn<QPalette>("scheme");
  QTest::newRow("platform's own") << true << QPalette();
  for (const char* name : kQt6ctSchemes)
    QTest::newRow(qPrintable(QStringLiteral("qt6ct %1").arg(name))) << false << Qt6ctScheme(name);
}

// With a sound file open, Play is enabled and Eject (never enabled) is not:
// on the rendered buttons, Eject's icon stands out from its button at most
// half as much as Play's, and less than a control must, yet is still there.
void WindowUsabilityTest::disabledButtonsLookDisabled() {
  QFETCH(bool, platformScheme);
  QFETCH(QPalette, scheme);
  if (!platformScheme) QApplication::setPalette(scheme);
  LinkedWindow linked;
  TForm1& form = *linked.form;
  ShowAndWait(form);
  const QString sound = media_.Path(MediaKind::Wav);
  QVERIFY(!sound.isEmpty());
  form.MediaPlayer1->SetFileName(sound);
  form.MediaPlayer1->Open();
  QToolButton* play = form.MediaPlayer1->Button(TMediaButton::Play);
  QToolButton* eject = form.MediaPlayer1->Button(TMediaButton::Eject);
  QTRY_VERIFY(play->isEnabled());
  QVERIFY(!eject->isEnabled());
  const double enabled = IconContrast(*play), disabled = IconContrast(*eject);
  qInfo("icon on its button %.2f:1 enabled, %.2f:1 disabled", enabled, disabled);
  QVERIFY2(enabled >= kControl && disabled <= enabled / 2 && disabled < kGreyed && disabled > 1.2,
           qPrintable(QString("enabled %1:1, disabled %2:1").arg(enabled).arg(disabled)));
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
