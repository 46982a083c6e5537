// The program's window facing a failing device, on Qt's offscreen platform
// with the real event loop and the serial link on real pseudo-terminals:
// the device vanishing in the middle of a fast stream, the device held by
// another process at start-up, and a device that takes no more bytes.

#include "comport.h"
#include "fault_fixture.h"
#include "link_fixture.h"
#include "linked_window.h"
#include "modal_driver.h"
#include "port_settings.h"
#include "reading.h"
#include "sample_reader.h"
#include "test_main.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <termios.h>

namespace {

const QString kWriteFailed = "WriteFile function failed (win error code: %1)";
const QString kOpenFailed = "Unable to open com port (win error code: %1)";

// A lone 10 ms timer beats about a hundred times a second on an idle loop;
// this many beats only tells a running loop from a stuck one.
constexpr int kLivelyBeats = 20;

void ShowAndWait(QWidget& window) {
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
}

// A user's click on the check box's indicator.
void ClickCheckBox(QCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2));
}

// The text and bar position the window shows for `raw`.
QString TextFor(std::uint16_t raw) {
  return QString::fromStdString(DecodeSample(std::uint8_t(raw >> 8), std::uint8_t(raw)).VoltText);
}
int BarFor(std::uint16_t raw) {
  return BarPositionForLevel(DecodeSample(std::uint8_t(raw >> 8), std::uint8_t(raw)).Level);
}

// The window on a pseudo-terminal whose program side the test holds as
// well, opened before the window opens its port (which refuses later
// openers), so that the test can stop that side's output.
struct WindowOnHeldLine {
  WindowOnHeldLine() : side(device.SlavePath()) {
    MapPortTo(PortSettings::kPortName, device.SlavePath());
    form = std::make_unique<TForm1>();
  }
  PseudoTerminal device;
  ProgramSide side;
  std::unique_ptr<TForm1> form;
};

// Another process holding the port until released: the device link's own
// probe program, which opens the port exactly as the program does.
class PortHeldElsewhere {
 public:
  PortHeldElsewhere() {
    holder_.start(PORT_OPEN_PROBE, {});
    while (!holder_.canReadLine() && holder_.waitForReadyRead(30000)) {
    }
    opened_ = holder_.readLine().trimmed() == "opened";
  }
  ~PortHeldElsewhere() {
    holder_.closeWriteChannel();
    holder_.waitForFinished(30000);
  }
  bool Holding() const { return opened_ && holder_.state() == QProcess::Running; }

 private:
  QProcess holder_;
  bool opened_ = false;
};

}  // namespace

class DeviceFaultTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QLocale::setDefault(QLocale::c()); }

  void deviceVanishesMidStream_data();
  void deviceVanishesMidStream();
  void deviceBusyAtStartUp();
  void deviceTakesNoMoreBytes_data();
  void deviceTakesNoMoreBytes();
};

void DeviceFaultTest::deviceVanishesMidStream_data() {
  QTest::addColumn<double>("rate");
  QTest::addColumn<int>("samples");
  QTest::addColumn<bool>("loneByteAtEnd");
  QTest::newRow("flat out, gone between samples") << 0.0 << 300'000 << false;
  QTest::newRow("flat out, gone inside a sample") << 0.0 << 300'000 << true;
  QTest::newRow("96,000 samples/s for 1 s") << 96'000.0 << 96'000 << false;
}

// The far side hangs up while samples pour in: the link closes quietly, the
// process goes idle and the window stays responsive; the next LED change
// reports the closed port.
void DeviceFaultTest::deviceVanishesMidStream() {
  QFETCH(double, rate);
  QFETCH(int, samples);
  QFETCH(bool, loneByteAtEnd);
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  ShowAndWait(form);
  auto* serial = form.ComPort1->findChild<QSerialPort*>();
  QVERIFY(serial != nullptr);
  int serialErrors = 0;
  connect(serial, &QSerialPort::errorOccurred, this, [&](QSerialPort::SerialPortError error) {
    serialErrors += error != QSerialPort::NoError;
  });
  QSignalSpy lost(form.ComPort1, &TComPort::DeviceLost);
  Heartbeat heartbeat;

  SamplePour pour(linked.device, {rate, std::uint64_t(samples), loneByteAtEnd, true});
  QTRY_VERIFY_WITH_TIMEOUT(pour.Finished(), 60000);
  QTRY_VERIFY_WITH_TIMEOUT(!form.ComPort1->Connected(), 10000);
  QCOMPARE(lost.count(), 1);
  QVERIFY(form.SamplesTaken() > 0);
  QVERIFY(form.SamplesTaken() <= pour.Sent());
  QVERIFY(!form.findChild<TSampleReader*>()->HasPendingByte());

  // A hung-up port left open spins at full speed; the bound only tells idle
  // from busy.
  const int errorsAtClose = serialErrors;
  const double cpuBefore = ProcessCpuSeconds();
  QTest::qWait(1000);
  const double cpuUsed = ProcessCpuSeconds() - cpuBefore;
  // What was still in the kernel's queue when the line hung up is gone.
  qInfo("%llu of %llu samples taken before the hang-up; %d serial port error(s); %.3f s CPU in 1 s after",
        static_cast<unsigned long long>(form.SamplesTaken()), static_cast<unsigned long long>(pour.Sent()),
        serialErrors, cpuUsed);
  QVERIFY2(cpuUsed < 0.3, qPrintable(QString("%1 s of CPU in 1 s after the hang-up").arg(cpuUsed)));
  QCOMPARE(serialErrors, errorsAtClose);
  QVERIFY2(serialErrors < 100, qPrintable(QString("%1 serial port errors").arg(serialErrors)));
  const int beats = heartbeat.Beats();
  QTRY_VERIFY_WITH_TIMEOUT(heartbeat.Beats() >= beats + kLivelyBeats, 10000);
  QCOMPARE(driver.Boxes().size(), 0);
  QCOMPARE(lost.count(), 1);

  ClickCheckBox(form.CheckBox1);
  QTRY_COMPARE(driver.Boxes().size(), 1);
  QCOMPARE(driver.BoxTexts(), QStringList{kWriteFailed.arg(EBADF)});
  QVERIFY(form.CheckBox1->isChecked());
}

// Another process holds the port when the window starts: the error box
// comes before the window, which then opens empty and takes no readings
// even though the device sends them.
void DeviceFaultTest::deviceBusyAtStartUp() {
  PseudoTerminal device;
  MapPortTo(PortSettings::kPortName, device.SlavePath());
  PortHeldElsewhere holder;
  QVERIFY(holder.Holding());
  ModalDriver driver;
  TForm1 form;
  QCOMPARE(driver.BoxTexts(), QStringList{kOpenFailed.arg(EBUSY)});
  QVERIFY(!driver.Boxes().first().OtherWindowShown);
  ShowAndWait(form);
  QVERIFY(!form.ComPort1->Connected());
  device.Send(WireBytes(512) + WireBytes(700));
  QTest::qWait(300);
  QCOMPARE(form.Edit1->text(), QString());
  QCOMPARE(form.ProgressBar1->value(), 0);
  QCOMPARE(form.SamplesTaken(), std::uint64_t(0));
  QVERIFY(form.close());
  QCOMPARE(driver.Boxes().size(), 1);
}

void DeviceFaultTest::deviceTakesNoMoreBytes_data() {
  QTest::addColumn<bool>("pouring");
  QTest::newRow("quiet line") << false;
  QTest::newRow("96,000 samples/s meanwhile") << true;
}

// The device stops taking bytes (its output held off as by flow control):
// the LED command waits its full time, 100 ms per byte plus 1000 ms, then
// gives up with the error box. Readings that came meanwhile are all taken,
// the window goes on, and once the line runs again the next command goes
// out and the abandoned one does not.
void DeviceFaultTest::deviceTakesNoMoreBytes() {
  QFETCH(bool, pouring);
  constexpr int kWriteBoundMs = PortSettings::kWriteTimeoutPerByteMs + PortSettings::kWriteTimeoutConstantMs;
  ModalDriver driver;
  WindowOnHeldLine line;
  TForm1& form = *line.form;
  QVERIFY(line.side.Fd() >= 0);
  QVERIFY(form.ComPort1->Connected());
  ShowAndWait(form);
  Heartbeat heartbeat;
  std::unique_ptr<SamplePour> pour;
  if (pouring) {
    pour = std::make_unique<SamplePour>(line.device, PourPlan{96'000, 192'000});
    QTRY_VERIFY(form.SamplesTaken() > 0);
  }

  QCOMPARE(::tcflow(line.side.Fd(), TCOOFF), 0);
  QElapsedTimer waited;
  waited.start();
  ClickCheckBox(form.CheckBox1);  // returns once the box has been answered
  const qint64 waitedMs = waited.elapsed();
  QCOMPARE(driver.BoxTexts(), QStringList{kWriteFailed.arg(ETIMEDOUT)});
  QVERIFY(form.CheckBox1->isChecked());
  // Never before its bound (a few ms of clock rounding); the upper limit only
  // tells giving up from hanging.
  QVERIFY2(waitedMs >= kWriteBoundMs - 5 && waitedMs < 10 * kWriteBoundMs,
           qPrintable(QString("gave up after %1 ms").arg(waitedMs)));

  const int beats = heartbeat.Beats();
  QTRY_VERIFY_WITH_TIMEOUT(heartbeat.Beats() >= beats + kLivelyBeats, 10000);
  if (pour) {
    QTRY_VERIFY_WITH_TIMEOUT(pour->Finished(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(form.SamplesTaken(), pour->Sent(), 10000);
    QCOMPARE(pour->Sent(), std::uint64_t(192'000));
  }
  line.device.Send(WireBytes(700));
  QTRY_COMPARE(form.Edit1->text(), TextFor(700));
  QCOMPARE(form.ProgressBar1->value(), BarFor(700));

  QCOMPARE(::tcflow(line.side.Fd(), TCOON), 0);
  ClickCheckBox(form.CheckBox1);
  QCOMPARE(line.device.Receive(), QByteArray("2"));
  QCOMPARE(driver.Boxes().size(), 1);
}

PELK_UI_TEST_MAIN(DeviceFaultTest)
#include "device_fault_test.moc"
