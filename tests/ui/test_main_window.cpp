// The main window: its stored design, the readings it shows, the LED box,
// start-up with the device missing, and closing.

#include "bar_gains.h"
#include "comport.h"
#include "linked_window.h"
#include "media_files.h"
#include "media_player.h"
#include "modal_driver.h"
#include "test_main.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <QElapsedTimer>
#include <QScreen>

#include <chrono>
#include <functional>
#include <thread>

using FieldOf = std::function<QWidget*(TForm1&)>;
// QTest keeps the columns of a data table as metatype values, so a function type used as a column
// has to be known to Qt's type system. The macro belongs at global scope, ahead of the first
// addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(FieldOf)

namespace {

// Compared with the box text to the last character. It ends in a closing parenthesis, after which
// the box's text rule adds no full stop.
constexpr const char* kMissingPortMessage = "Unable to open com port (win error code: 2)";
constexpr const char* kClosedPortWriteMessage = "WriteFile function failed (win error code: 9)";

// The frame, focus and mouse tests need a window that is really on the screen. A QVERIFY that
// fails here returns from this helper only: the test is marked as failed, but its next lines still
// run.
void ShowAndWait(QWidget& window) {
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
}

// The check box reacts to clicks on its indicator.
void ClickCheckBox(QCheckBox* box) {
  // QTest clicks the centre of a widget when given no position, which in a box 97 wide is well to
  // the right of the indicator. With a height of 17 the point used is (7, 8).
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2));
}

}  // namespace

// QtTest runs each private slot as a test and feeds it from the slot of the same name ending in
// _data, if there is one. Each test builds its own LinkedWindow, so no window or port state passes
// from one to the next.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test and each data row. decimalSeparatorFollowsLocale leaves its own default
  // locale behind, and the other tests expect texts such as 1.25 with a point.
  void init() { QLocale::setDefault(QLocale::c()); }

  void design_data();
  void design();
  void window();
  void levelBar();
  void tabOrder();
  void controlsKeepPlaceOnResize();
  void startsEmptyAndSendsNothing();
  void readingShown_data();
  void readingShown();
  void burstEndsOnNewest();
  void displayFollowsAtMostOncePerRefresh();
  void decimalSeparatorFollowsLocale_data();
  void decimalSeparatorFollowsLocale();
  void typedTextIsReplacedByNextReading();
  void missingPortStartUp();
  void ledToggleSendsCommands();
  void ledToggleWithPortClosed();
  void closingWindowClosesPort();
  void closingAfterFailedOpenShowsNothing();

 private:
  MediaFiles media_;
};

// The row name does double duty: design() also looks the control up by it, so it must equal the
// control's object name. A text given as {} is a null string and makes design() skip the text
// comparison.
void MainWindowTest::design_data() {
  QTest::addColumn<FieldOf>("field");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  auto row = [](const char* name, FieldOf field, const char* kind, QRect geometry, QString text) {
    QTest::newRow(name) << field << QString(kind) << geometry << text;
  };
  row("MediaPlayer1", [](TForm1& f) { return f.MediaPlayer1; }, "TMediaPlayer", {16, 32, 253, 30}, {});
  row("Button1", [](TForm1& f) { return f.Button1; }, "QPushButton", {16, 72, 75, 25}, "Open");
  row("Label5", [](TForm1& f) { return f.Label5; }, "QLabel", {152, 120, 45, 13}, "VOLUME");
  row("Label3", [](TForm1& f) { return f.Label3; }, "QLabel", {140, 142, 16, 13}, "5 V");
  row("ProgressBar1", [](TForm1& f) { return f.ProgressBar1; }, "QProgressBar", {168, 142, 15, 155}, {});
  row("Label4", [](TForm1& f) { return f.Label4; }, "QLabel", {154, 282, 6, 13}, "0");
  row("Label1", [](TForm1& f) { return f.Label1; }, "QLabel", {14, 156, 46, 13}, "ADC ch 1");
  row("Edit1", [](TForm1& f) { return f.Edit1; }, "TEdit", {14, 170, 50, 21}, "");
  row("Label2", [](TForm1& f) { return f.Label2; }, "QLabel", {77, 170, 18, 13}, "Volt");
  row("CheckBox1", [](TForm1& f) { return f.CheckBox1; }, "QCheckBox", {14, 212, 97, 17}, "LED");
}

// Every control is the named child of the stored design, in its place, with
// its text and the window's font (the voltage box lays it out unshaped).
void MainWindowTest::design() {
  QFETCH(FieldOf, field);
  QFETCH(QString, kind);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  LinkedWindow linked;
  TForm1& form = *linked.form;
  QWidget* control = field(form);
  QVERIFY(control != nullptr);
  // Ties the form's field to the object name: both ways must lead to the same widget.
  QCOMPARE(control, form.findChild<QWidget*>(QTest::currentDataTag()));
  // The name comes from the meta-object, so a control class of the program's own is reported under
  // its own name only if it declares Q_OBJECT; without it the name of its Qt base class would
  // appear.
  QCOMPARE(control->metaObject()->className(), kind);
  if (control == form.Edit1) QVERIFY(control->inherits("QLineEdit"));  // the toolkit's text box
  QCOMPARE(control->parentWidget(), &form);
  QCOMPARE(control->geometry(), geometry);
  // Read as a property because QWidget has no text() of its own, while labels, buttons, check
  // boxes and line edits all have a property of this name.
  if (!text.isNull()) QCOMPARE(control->property("text").toString(), text);
  // Family, size, weight and slant are compared one by one. Comparing whole QFont objects would
  // also count the style strategy, in which the voltage box differs by its unshaped layout.
  QCOMPARE(control->font().family(), form.font().family());
  QCOMPARE(control->font().pointSizeF(), form.font().pointSizeF());
  QCOMPARE(control->font().weight(), form.font().weight());
  QCOMPARE(control->font().italic(), form.font().italic());
  // QFont holds the family asked for, QFontInfo the one really found, so this also catches a
  // control that falls back to another font than its window.
  QCOMPARE(QFontInfo(control->font()).family(), QFontInfo(form.font()).family());
  // The form is not shown in this test, so isVisible() would be false for every control.
  // isVisibleTo() tells whether the control would appear along with the form.
  QVERIFY(control->isVisibleTo(&form));
}

void MainWindowTest::window() {
  LinkedWindow linked;
  TForm1& form = *linked.form;
  ShowAndWait(form);
  QCOMPARE(form.windowTitle(), QStringLiteral("PELK VORNA"));
  // The outer size counts the frame, whatever the platform makes it.
  QTRY_COMPARE(form.frameGeometry(), QRect(251, 158, 289, 345));
  const QMargins frame = form.windowHandle()->frameMargins();
  // The client area is what remains of the outer size. With a frame of 4 pixels left, right and
  // below and 24 above, it would be 281 by 317.
  QCOMPARE(form.size(), QSize(289, 345).shrunkBy(frame));
  QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
  QCOMPARE(form.font().pointSize(), 8);
  // Liberation Sans stands in: it has the Windows font's metrics, so the
  // labels fit their boxes.
  QCOMPARE(QFontInfo(form.font()).family(), QStringLiteral("Liberation Sans"));
  // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11. Another screen
  // resolution would give another number.
  QCOMPARE(QFontInfo(form.font()).pixelSize(), 11);
  QCOMPARE(form.palette().color(QPalette::Window),
           QApplication::palette().color(QPalette::HighlightedText));
  QCOMPARE(form.palette().color(QPalette::WindowText), QColor(Qt::black));
  QVERIFY(form.autoFillBackground());
  // A layout would move the controls when the window is resized; controlsKeepPlaceOnResize depends
  // on there being none.
  QVERIFY(form.layout() == nullptr);
  QVERIFY(form.windowFlags() & Qt::WindowMinMaxButtonsHint);
  QCOMPARE(form.OpenDialog1->fileMode(), QFileDialog::AnyFile);
  QCOMPARE(form.OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
  // Qt's own dialog is made of widgets in this process, which a test can reach; a native one would
  // not be.
  QVERIFY(form.OpenDialog1->testOption(QFileDialog::DontUseNativeDialog));
  QVERIFY(form.OpenDialog1->directory().exists());
  QVERIFY(!form.OpenDialog1->isVisible());
}

void MainWindowTest::levelBar() {
  LinkedWindow linked;
  QProgressBar* bar = linked.form->ProgressBar1;
  QCOMPARE(bar->orientation(), Qt::Vertical);
  QCOMPARE(bar->minimum(), 0);
  QCOMPARE(bar->maximum(), 100);
  QCOMPARE(bar->value(), 0);
  QVERIFY(!bar->isTextVisible());
  QVERIFY(!bar->invertedAppearance());  // a vertical bar fills from the bottom
}

// Tab order: Edit1, CheckBox1, ProgressBar1, MediaPlayer1 (its buttons),
// Button1. The bar takes no focus, so Tab passes it by, and the player's
// buttons are passed by while they are disabled.
void MainWindowTest::tabOrder() {
  LinkedWindow linked;
  TForm1& form = *linked.form;
  QCOMPARE(form.ProgressBar1->focusPolicy(), Qt::NoFocus);
  QList<QWidget*> stops;
  // The focus chain is a ring, so the walk ends on coming back to Edit1; the isEmpty() test lets
  // it past the start. Only the focus policy is looked at, so the player's disabled buttons are
  // listed here, although the Tab key skips them below.
  for (QWidget* next = form.Edit1; stops.isEmpty() || next != form.Edit1; next = next->nextInFocusChain())
    if (next->focusPolicy() & Qt::TabFocus) stops << next;
  QList<QWidget*> expected = {form.Edit1, form.CheckBox1};
  for (int index = 0; index < kMediaButtonCount; ++index)
    expected << form.MediaPlayer1->Button(TMediaButton(index));
  expected << form.Button1;
  QCOMPARE(stops, expected);

  ShowAndWait(form);
  form.activateWindow();
  // focusWidget() is null while no window of the program is active, and the key presses below are
  // sent to it.
  QVERIFY(QTest::qWaitForWindowActive(&form));
  form.Edit1->setFocus();
  QList<QWidget*> visited;
  for (int press = 0; press < 3; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget();
  }
  QCOMPARE(visited, (QList<QWidget*>{form.CheckBox1, form.Button1, form.Edit1}));
}

void MainWindowTest::controlsKeepPlaceOnResize() {
  LinkedWindow linked;
  TForm1& form = *linked.form;
  ShowAndWait(form);
  QList<QRect> before;
  for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    before << control->geometry();
  form.resize(600, 500);
  QTRY_COMPARE(form.size(), QSize(600, 500));
  QList<QRect> after;
  for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    after << control->geometry();
  QCOMPARE(after, before);
  // The comparison above shows only that nothing moved; this one ties the bar to its place in the
  // stored design.
  QCOMPARE(form.ProgressBar1->geometry(), QRect(168, 142, 15, 155));
}

void MainWindowTest::startsEmptyAndSendsNothing() {
  LinkedWindow linked;
  TForm1& form = *linked.form;
  ShowAndWait(form);
  QVERIFY(form.ComPort1->Connected());
  QCOMPARE(form.Edit1->text(), QString());
  QVERIFY(!form.Edit1->isReadOnly());
  QCOMPARE(form.ProgressBar1->value(), 0);
  QVERIFY(!form.CheckBox1->isChecked());
  QCOMPARE(form.MediaPlayer1->DeviceID(), 0);
  // Asked last, so that anything written while the port was opened or the window shown would turn
  // up here.
  QCOMPARE(linked.device.Receive(300), QByteArray());
}

void MainWindowTest::readingShown_data() {
  QTest::addColumn<quint16>("raw");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("bar");
  QTest::addColumn<float>("gain");
  QTest::newRow("0") << quint16(0) << "0.00" << 0 << 0.0f;
  // The lowest reading that moves the bar: (6 * 100 + 511) / 1023 is 1 in whole numbers, while raw
  // 5 still gives 0.
  QTest::newRow("6") << quint16(6) << "0.03" << 1 << 0.002f;
  QTest::newRow("256") << quint16(256) << "1.25" << 25 << 0.062f;
  QTest::newRow("512") << quint16(512) << "2.50" << 50 << 0.151f;
  QTest::newRow("921") << quint16(921) << "4.50" << 90 << 0.500f;
  // The lowest reading that fills the bar: (1018 * 100 + 511) / 1023 is 100, while raw 1017 gives
  // 99.
  QTest::newRow("1018") << quint16(1018) << "4.98" << 100 << 1.0f;
  // The first reading for which that sum gives 101, so the bar has to be held at its maximum. The
  // text is not held and goes past 5 V: 1029 * 5 / 1023 = 5.03.
  QTest::newRow("1029") << quint16(1029) << "5.03" << 100 << 1.0f;
  QTest::newRow("65535") << quint16(65535) << "320.00" << 100 << 1.0f;
}

// With a sound open, one reading sets the text, the bar and the gain the
// player is asked for, through the logarithmic knob.
void MainWindowTest::readingShown() {
  QFETCH(quint16, raw);
  QFETCH(QString, text);
  QFETCH(int, bar);
  QFETCH(float, gain);
  LinkedWindow linked;
  TForm1& form = *linked.form;
  form.MediaPlayer1->SetFileName(media_.Path(MediaKind::Wav));
  form.MediaPlayer1->Open();
  // Before any reading the gain is full, so a lower gain further down can only come from the
  // sample sent.
  QCOMPARE(form.MediaPlayer1->Volume(), 1.0f);
  linked.device.Send(SampleBytes(raw));
  // Only the text is waited for. The bar and the gain are then compared at once, so the window
  // must have set them by the time the text changes.
  QTRY_COMPARE(form.Edit1->text(), text);
  QCOMPARE(form.ProgressBar1->value(), bar);
  QVERIFY2(GainIs(form.MediaPlayer1->Volume(), gain),
           qPrintable(QString::number(form.MediaPlayer1->Volume())));
}

// Many samples arriving together: the window ends on the newest one and
// leaves nothing waiting.
void MainWindowTest::burstEndsOnNewest() {
  LinkedWindow linked;
  TForm1& form = *linked.form;
  QByteArray burst;
  for (int step = 0; step < 300; ++step) burst += SampleBytes(quint16(step * 3));
  linked.device.Send(burst);  // ends on raw 897: 4.38 V, level 88
  QTRY_COMPARE(form.Edit1->text(), QStringLiteral("4.38"));
  QCOMPARE(form.ProgressBar1->value(), 88);
  QCOMPARE(form.ComPort1->InputCount(), 0);
  // Leaves time for a late display update, which would put an older sample back in the box.
  QTest::qWait(200);
  QCOMPARE(form.Edit1->text(), QStringLiteral("4.38"));
}

// A stream faster than the screen: every sample is taken as it comes, the
// text box changes at most once per refresh (and does change while the
// stream lasts), and the newest sample is what stands at the end.
void MainWindowTest::displayFollowsAtMostOncePerRefresh() {
  LinkedWindow linked;
  TForm1& form = *linked.form;
  const double refreshRate = QGuiApplication::primaryScreen()->refreshRate();
  // Some platforms report no usable refresh rate; 16 ms, about 60 Hz, then stands in and keeps the
  // division sound.
  const double refreshMs = refreshRate > 1 ? 1000.0 / refreshRate : 16.0;
  int changes = 0;
  connect(form.Edit1, &QLineEdit::textChanged, &form, [&] { ++changes; });
  constexpr int kSamples = 400;  // raw 0, 2, 4, ...: every one a new text
  QElapsedTimer streaming;
  streaming.start();
  // The samples come from a second thread so that this one can go on running the event loop, as
  // with a real device. Until the join, only that thread uses linked.device.
  std::thread device([&] {
    for (int step = 0; step < kSamples; ++step) {
      linked.device.Send(SampleBytes(quint16(step * 2)));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Counts samples taken, not shown: all 400 must arrive, however few of them reach the text box.
  QTRY_COMPARE_WITH_TIMEOUT(form.SamplesTaken(), std::uint64_t(kSamples), 20000);
  device.join();
  QTRY_COMPARE(form.Edit1->text(), QStringLiteral("3.90"));  // raw 798
  const double elapsedMs = double(streaming.elapsed());
  QVERIFY2(changes >= 2, qPrintable(QString("%1 changes").arg(changes)));
  // At 60 Hz a run of 500 ms allows 500 / 16.67 + 2 = 32 changes. The 2 spare ones cover updates
  // at either end of the measured time.
  QVERIFY2(changes <= elapsedMs / refreshMs + 2,
           qPrintable(QString("%1 changes in %2 ms").arg(changes).arg(elapsedMs)));
  QCOMPARE(form.ProgressBar1->value(), 78);
  QCOMPARE(form.ComPort1->InputCount(), 0);
}

void MainWindowTest::decimalSeparatorFollowsLocale_data() {
  QTest::addColumn<QLocale>("atStart");
  QTest::addColumn<QLocale>("changedTo");
  QTest::addColumn<QString>("shownAtStart");
  QTest::addColumn<QString>("shownAfterChange");
  const QLocale german(QLocale::German, QLocale::Germany);
  QTest::newRow("point, then comma") << QLocale::c() << german << "2.50" << "2,50";
  QTest::newRow("comma, then point") << german << QLocale::c() << "2,50" << "2.50";
}

// The separator is read when the window starts and again when the locale
// changes.
void MainWindowTest::decimalSeparatorFollowsLocale() {
  QFETCH(QLocale, atStart);
  QFETCH(QLocale, changedTo);
  QFETCH(QString, shownAtStart);
  QFETCH(QString, shownAfterChange);
  // Has to come before the window is built, since a widget takes the default locale when it is
  // created.
  QLocale::setDefault(atStart);
  LinkedWindow linked;
  TForm1& form = *linked.form;
  linked.device.Send(SampleBytes(512));
  QTRY_COMPARE(form.Edit1->text(), shownAtStart);
  form.setLocale(changedTo);
  // 513 reads as 2.51 V, so the 512 after it is a new value and its text is written afresh rather
  // than left over from the first one.
  linked.device.Send(SampleBytes(513));
  linked.device.Send(SampleBytes(512));
  QTRY_COMPARE(form.Edit1->text(), shownAfterChange);
}

void MainWindowTest::typedTextIsReplacedByNextReading() {
  LinkedWindow linked;
  TForm1& form = *linked.form;
  ShowAndWait(form);
  QTest::keyClicks(form.Edit1, "hello");
  QCOMPARE(form.Edit1->text(), QStringLiteral("hello"));
  // Typing in the voltage box is local to the window; no key may reach the device.
  QCOMPARE(linked.device.Receive(200), QByteArray());
  linked.device.Send(SampleBytes(256));
  QTRY_COMPARE(form.Edit1->text(), QStringLiteral("1.25"));
  QCOMPARE(form.ProgressBar1->value(), 25);
}

// The error box comes before the window; then the window opens empty and
// stays so.
void MainWindowTest::missingPortStartUp() {
  // The box opens while LinkedWindow is being built, so the driver must exist first. The same
  // order holds in the other tests that start with the port missing.
  ModalDriver driver;
  LinkedWindow linked(LinkedWindow::Missing);
  TForm1& form = *linked.form;
  QCOMPARE(driver.BoxTexts(), QStringList{kMissingPortMessage});
  const SeenBox& box = driver.Boxes().first();
  QVERIFY(!box.OtherWindowShown);
  QCOMPARE(box.Icon, QMessageBox::Critical);
  QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(box.Title, QCoreApplication::applicationName());
  ShowAndWait(form);
  QVERIFY(!form.ComPort1->Connected());
  // Gives a second box or a stray reading time to appear before the final checks.
  QTest::qWait(200);
  QCOMPARE(form.Edit1->text(), QString());
  QCOMPARE(form.ProgressBar1->value(), 0);
  QCOMPARE(driver.Boxes().size(), 1);
}

void MainWindowTest::ledToggleSendsCommands() {
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  ShowAndWait(form);
  ClickCheckBox(form.CheckBox1);
  QVERIFY(form.CheckBox1->isChecked());
  // The device is told the new state by one character: 1 for on and 2 for off.
  QCOMPARE(linked.device.Receive(), QByteArray("1"));
  ClickCheckBox(form.CheckBox1);
  QVERIFY(!form.CheckBox1->isChecked());
  QCOMPARE(linked.device.Receive(), QByteArray("2"));
  form.CheckBox1->setChecked(true);  // not the user: nothing is sent
  QCOMPARE(linked.device.Receive(300), QByteArray());
  QCOMPARE(driver.Boxes().size(), 0);
}

// With the port closed each toggle shows one error box and the box still
// takes its new state.
void MainWindowTest::ledToggleWithPortClosed() {
  ModalDriver driver;
  LinkedWindow linked(LinkedWindow::Missing);
  TForm1& form = *linked.form;
  ShowAndWait(form);
  ClickCheckBox(form.CheckBox1);
  // The first box is the one from start-up, so the first toggle makes two and the second makes
  // three.
  QTRY_COMPARE(driver.Boxes().size(), 2);
  // The failed write does not undo the click: the check box keeps the state the user gave it.
  QVERIFY(form.CheckBox1->isChecked());
  ClickCheckBox(form.CheckBox1);
  QTRY_COMPARE(driver.Boxes().size(), 3);
  QVERIFY(!form.CheckBox1->isChecked());
  QCOMPARE(driver.BoxTexts(),
           (QStringList{kMissingPortMessage, kClosedPortWriteMessage, kClosedPortWriteMessage}));
}

void MainWindowTest::closingWindowClosesPort() {
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  ShowAndWait(form);
  QVERIFY(form.ComPort1->Connected());
  QVERIFY(form.close());
  QVERIFY(!form.isVisible());
  // close() only hides the form, which linked still holds, so its port can still be asked.
  QVERIFY(!form.ComPort1->Connected());
  TComPort again;
  again.SetPort("COM15");
  again.Open();  // the device is free again
  QVERIFY(again.Connected());
  QCOMPARE(driver.Boxes().size(), 0);
}

void MainWindowTest::closingAfterFailedOpenShowsNothing() {
  ModalDriver driver;
  LinkedWindow linked(LinkedWindow::Missing);
  TForm1& form = *linked.form;
  ShowAndWait(form);
  QVERIFY(form.close());
  // A box raised a little after closing would be missed without this wait. The list must still
  // hold the start-up message alone.
  QTest::qWait(100);
  QCOMPARE(driver.BoxTexts(), QStringList{kMissingPortMessage});
}

// The tests run under TApplication, where an error that escapes an event handler becomes an error
// box; ledToggleWithPortClosed relies on that.
PELK_UI_TEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
