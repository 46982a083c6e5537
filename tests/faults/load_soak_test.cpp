// Load: the real window on Qt's offscreen platform takes samples at a
// hundred times what the serial line can carry (96,000 samples/s instead of
// 960), from a real pseudo-terminal, for a minute (PELK_SOAK_SECONDS).
// Every sample sent is taken, the newest is shown at the end, and resident
// memory stays where it was after the warm-up (in the ordinary build).

#include "comport.h"
#include "fault_fixture.h"
#include "link_fixture.h"
#include "linked_window.h"
#include "modal_driver.h"
#include "reading.h"
#include "sample_reader.h"
#include "test_main.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QtTest>

namespace {

constexpr double kLineLimit = 960;  // samples/s: 19200 baud, 10 bits a byte, 2 bytes a sample
constexpr double kRate = 100 * kLineLimit;
constexpr double kWarmUpSeconds = 10;
// Qt and the allocator may still round a pool up after the warm-up; a leak
// of even one small allocation per sample would pass this a hundred times
// over within the minute.
constexpr long kMemorySlackKiB = 2048;

int SoakSeconds() {
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("PELK_SOAK_SECONDS", &ok);
  return ok && seconds > kWarmUpSeconds ? seconds : 60;
}

// The window caches a picture of each text of the box and of each level of
// the bar it has painted, up to a bound: the pour reaches every reading,
// but on a busy machine fewer of them are painted before the warm-up ends,
// and the caches then grew past the slack afterwards. So each text and
// level is shown and painted once first, and what the caches can hold is
// in the baseline, whatever the load.
bool ShowEveryLook(LinkedWindow& linked) {
  TForm1& form = *linked.form;
  std::string lastText;
  int lastLevel = -1;
  for (int raw = 0; raw < 1024; ++raw) {
    const TReading reading = DecodeSample(std::uint8_t(raw >> 8), std::uint8_t(raw));
    const int level = BarPositionForLevel(reading.Level);
    if (reading.VoltText == lastText && level == lastLevel) continue;
    lastText = reading.VoltText;
    lastLevel = level;
    const std::uint64_t taken = form.SamplesTaken();
    linked.device.Send(WireBytes(std::uint16_t(raw)));
    if (!QTest::qWaitFor([&] { return form.SamplesTaken() > taken; }, 15000)) return false;
    form.ProgressBar1->repaint();
  }
  return true;
}

// Runs the event loop until `done` holds, for as long as the pour makes
// progress; false if it stopped short.
template <class Done>
bool RunUntil(const SamplePour& pour, Done done) {
  std::uint64_t seen = pour.Sent();
  while (!done()) {
    if (!QTest::qWaitFor([&] { return done() || pour.Sent() != seen; }, 15000)) return false;
    seen = pour.Sent();
  }
  return true;
}

}  // namespace

class LoadSoakTest : public QObject {
  Q_OBJECT

 private slots:
  void hundredTimesTheLineLimit();
};

void LoadSoakTest::hundredTimesTheLineLimit() {
  const int seconds = SoakSeconds();
  const auto samples = std::uint64_t(kRate * seconds);
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(ShowEveryLook(linked));
  const std::uint64_t takenBefore = form.SamplesTaken();
  Heartbeat heartbeat;
  std::uint64_t notifications = 0;
  connect(form.ComPort1, &TComPort::RxChar, this, [&] { ++notifications; });
  const double cpuAtStart = ProcessCpuSeconds();

  SamplePour pour(linked.device, {kRate, samples});
  QVERIFY(RunUntil(pour, [&] { return pour.Seconds() >= kWarmUpSeconds; }));
  const long warmKiB = ResidentKiB();
  QVERIFY(RunUntil(pour, [&] { return pour.Finished(); }));
  QTRY_COMPARE_WITH_TIMEOUT(form.SamplesTaken() - takenBefore, samples, 30000);
  const long endKiB = ResidentKiB();

  qInfo("%llu samples in %.1f s (%.0f/s), %llu notifications; RSS %ld KiB after %.0f s, %ld KiB at the end; "
        "CPU %.1f s; longest gap between 10 ms beats %lld ms",
        static_cast<unsigned long long>(pour.Sent()), pour.Seconds(), double(pour.Sent()) / pour.Seconds(),
        static_cast<unsigned long long>(notifications), warmKiB, kWarmUpSeconds, endKiB, ProcessCpuSeconds() - cpuAtStart,
        static_cast<long long>(heartbeat.LongestGapMs()));
  QCOMPARE(pour.Sent(), samples);
  const std::uint16_t last = pour.LastValue();
  const TReading newest = DecodeSample(std::uint8_t(last >> 8), std::uint8_t(last));
  // The display follows at its own pace (a screen refresh at most), and
  // then stays on the newest.
  QTRY_COMPARE_WITH_TIMEOUT(form.Edit1->text(), QString::fromStdString(newest.VoltText), 5000);
  QCOMPARE(form.ProgressBar1->value(), BarPositionForLevel(newest.Level));
  QTest::qWait(100);
  QCOMPARE(form.Edit1->text(), QString::fromStdString(newest.VoltText));
  QCOMPARE(form.ComPort1->InputCount(), 0);
  QVERIFY(!form.findChild<TSampleReader*>()->HasPendingByte());
  QCOMPARE(driver.Boxes().size(), 0);
#ifdef PELK_SANITIZED
  // The sanitizer's allocator keeps freed blocks in quarantine and grows
  // with it, so its resident size tells nothing about the program's.
  Q_UNUSED(warmKiB);
#else
  QVERIFY(warmKiB > 0 && endKiB > 0);
  QVERIFY2(endKiB - warmKiB <= kMemorySlackKiB,
           qPrintable(QString("resident memory grew by %1 KiB after the warm-up").arg(endKiB - warmKiB)));
#endif
}

PELK_UI_TEST_MAIN(LoadSoakTest)
#include "load_soak_test.moc"
