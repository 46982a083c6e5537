// The silence watch over a real link on a pseudo-terminal, with the real
// event loop and timers: a device that stops sending is said to be quiet
// no sooner than 1 s and ten times the mean interval of its recent
// arrivals after its last one, a slow or silent start is not, nor a closed
// link; the next arrival after Quiet says Live, once.

#include "comport.h"
#include "link_fixture.h"
#include "silence_watch.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// How long a silence must last, from the test's own times of the arrivals.
constexpr qint64 kShortestSilenceMs = 1000;
constexpr qint64 kIntervalsOfSilence = 10;
constexpr qsizetype kRecentArrivals = 16;
// The test's clock and the watch's count whole milliseconds, each read a
// little apart: the watch may find each time up to that much different.
constexpr qint64 kClockSlackMs = 2;
// Far beyond the silence allowed, for a machine under load: a watch whose
// timer kept an older, longer limit runs past it.
constexpr int kLateMs = 14000;
// Long enough after the last arrival for a watch that wrongly said Quiet to
// have said it.
constexpr int kNoQuietWaitMs = 2500;

qint64 SilenceAllowedMs(const QList<qint64>& arrivalsMs) {
  const qsizetype recent = std::min(arrivalsMs.size(), kRecentArrivals);
  const qint64 spanMs = arrivalsMs.last() - arrivalsMs[arrivalsMs.size() - recent] - kClockSlackMs;
  return std::max(kShortestSilenceMs, kIntervalsOfSilence * spanMs / (recent - 1)) - kClockSlackMs;
}

QList<int> Every(int intervalMs, int count) { return QList<int>(count, intervalMs); }

}  // namespace

class SilenceWatchTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    terminal_ = MappedTerminal();
    port_ = FixedNamePort();
    port_->Open();
    watch_ = std::make_unique<TSilenceWatch>(*port_);
    clock_.start();
    arrivalsMs_.clear();
  }
  void cleanup() {
    watch_.reset();
    port_.reset();
    terminal_.reset();
  }

  void quietOnlyAfterTheSilenceAllowed_data() {
    QTest::addColumn<QList<int>>("gapsMs");  // before each arrival; none: no arrival
    QTest::addColumn<bool>("closeLink");
    QTest::addColumn<bool>("quiet");
    QTest::newRow("no arrival") << QList<int>{} << false << false;
    QTest::newRow("one arrival: no pace yet") << QList<int>{0} << false << false;
    QTest::newRow("a hundred a second") << QList<int>{0} + Every(10, 29) << false << true;
    QTest::newRow("every 150 ms") << QList<int>{0} + Every(150, 4) << false << true;
    QTest::newRow("slow, then a hundred a second") << QList<int>{0, 2000} + Every(10, 16) << false << true;
    QTest::newRow("link closed after a hundred a second") << QList<int>{0} + Every(10, 29) << true << false;
  }

  void quietOnlyAfterTheSilenceAllowed() {
    QFETCH(QList<int>, gapsMs);
    QFETCH(bool, closeLink);
    QFETCH(bool, quiet);
    QSignalSpy live(watch_.get(), &TSilenceWatch::Live);
    qint64 quietAfterMs = -1;
    QElapsedTimer sinceLast;
    sinceLast.start();
    connect(watch_.get(), &TSilenceWatch::Quiet, this, [&] { quietAfterMs = sinceLast.elapsed(); });
    for (const int gapMs : gapsMs) {
      QTest::qWait(gapMs);
      sinceLast.start();
      Arrive();
    }
    if (closeLink) port_->Close();
    if (!quiet) {
      QTest::qWait(kNoQuietWaitMs);
      QCOMPARE(quietAfterMs, qint64(-1));
    } else {
      const qint64 allowedMs = SilenceAllowedMs(arrivalsMs_);
      QTRY_VERIFY_WITH_TIMEOUT(quietAfterMs >= 0, int(allowedMs) + kLateMs);
      QVERIFY2(quietAfterMs >= allowedMs,
               qPrintable(QString("quiet %1 ms after the last arrival, %2 ms allowed").arg(quietAfterMs).arg(allowedMs)));
    }
    QCOMPARE(live.count(), 0);
  }

  // Live comes with the first arrival after Quiet and with no other; the
  // watch goes on, and a second silence is quiet again.
  void liveAgainAtTheNextArrival() {
    QSignalSpy quiet(watch_.get(), &TSilenceWatch::Quiet);
    QSignalSpy live(watch_.get(), &TSilenceWatch::Live);
    for (int i = 0; i < 20; ++i) Arrive(10);
    QVERIFY(quiet.wait(kShortestSilenceMs + kLateMs));
    QCOMPARE(live.count(), 0);
    Arrive();
    QCOMPARE(live.count(), 1);
    Arrive(10);
    QCOMPARE(live.count(), 1);
    QVERIFY(quiet.wait(kShortestSilenceMs + kLateMs));
    QCOMPARE(quiet.count(), 2);
    QCOMPARE(live.count(), 1);
  }

 private:
  void Arrive(int afterMs = 0) {
    if (afterMs > 0) QTest::qWait(afterMs);
    arrivalsMs_.append(clock_.elapsed());
    watch_->Arrived();
  }

  std::unique_ptr<PseudoTerminal> terminal_;
  std::unique_ptr<TComPort> port_;
  std::unique_ptr<TSilenceWatch> watch_;
  QElapsedTimer clock_;
  QList<qint64> arrivalsMs_;
};

QTEST_GUILESS_MAIN(SilenceWatchTest)
#include "silence_watch_test.moc"
