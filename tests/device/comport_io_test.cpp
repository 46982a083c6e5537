// Sending and receiving over real pseudo-terminals with the real event loop:
// LED commands on the wire, samples taken whole whatever the arrivals, the
// bounded write, and the device going away while the port is open.

#include "comport.h"
#include "link_fixture.h"
#include "port_settings.h"
#include "reading.h"
#include "sample_reader.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <utility>

namespace {

// Spelled out here, so a change to the port's own wording shows up as a failed comparison. %1
// takes the errno value.
const QString kWriteFailed = "WriteFile function failed (win error code: %1)";

// One notification as the window would handle it: the count announced and
// the raw value of the newest sample taken (-1 when none was completed).
struct Notification {
  int count;
  int newest;
};

}  // namespace

class ComPortIoTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before every data row, so no row sees bytes or a connection left by another.
  // The port is left closed, which lets a test connect handlers and set the notification interval
  // before it opens.
  void init() {
    terminal_ = MappedTerminal();
    port_ = FixedNamePort();
  }
  void cleanup() {
    // The port goes first, so it is never left open on a terminal whose other end has already
    // gone.
    port_.reset();
    terminal_.reset();
  }

  void ledCommandsGoOutAsSingleBytes_data() {
    QTest::addColumn<bool>("ledOn");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("on") << true << QByteArray("\x31");
    QTest::newRow("off") << false << QByteArray("\x32");
  }

  void ledCommandsGoOutAsSingleBytes() {
    QFETCH(bool, ledOn);
    QFETCH(QByteArray, wire);
    port_->Open();
    QCOMPARE(port_->WriteStr(LedCommand(ledOn)), 1);
    QCOMPARE(terminal_->Receive(), wire);
  }

  void writingWhileClosedFails_data() {
    QTest::addColumn<QString>("history");
    QTest::newRow("never opened") << "";
    QTest::newRow("opened and closed") << "closed";
    QTest::newRow("open failed") << "failed";
  }

  void writingWhileClosedFails() {
    QFETCH(QString, history);
    // A row with neither word leaves the port as it was made. All three histories must end in the
    // same error, since a write depends only on whether the port is open now.
    if (history == "closed") {
      port_->Open();
      port_->Close();
    } else if (history == "failed") {
      // The name is mapped again before Open, which then fails with ENOENT and has to leave the
      // port closed.
      MapPortTo(PortSettings::kPortName, "/nonexistent/COM15");
      QCOMPARE(OutcomeOf([&] { port_->Open(); }).code, ENOENT);
    }
    const LinkOutcome outcome = OutcomeOf([&] { port_->WriteStr(LedCommand(true)); });
    QCOMPARE(outcome.message, kWriteFailed.arg(EBADF));
    QCOMPARE(outcome.code, EBADF);
  }

  void readReturnsAtOnceWhenNothingWaits() {
    port_->Open();
    char bytes[2] = {'x', 'y'};
    // TSampleReader::TakeNewest reads until it gets no bytes, so a Read that waited here would
    // stall every notification.
    QCOMPARE(port_->Read(bytes, 2), 0);
    QCOMPARE(port_->InputCount(), 0);
  }

  void notificationsTakeEveryWaitingSample_data() {
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QList<int>>("newest");
    QTest::addColumn<int>("taken");
    QTest::addColumn<bool>("byteLeft");
    QByteArray burst;
    // Sample i is the byte pair i / 4, i. The last one, i = 99, is 24 and 99, or 0x18 and 0x63,
    // hence the expected newest value 0x1863.
    for (int i = 0; i < 100; ++i) burst.append(char(i / 4)).append(char(i));
    for (const auto& [intervalMs, pace] : {std::pair{0, "every arrival"}, std::pair{20, "paced"}}) {
      // Returns a pointer because a QTestData cannot be copied, and a lambda's plain return type
      // would drop the reference. The pace is captured through an initialiser since a structured
      // binding cannot be captured by name before C++20.
      auto row = [&, pace = pace](const char* name) { return &QTest::newRow(qPrintable(QString("%1, %2").arg(name, pace))); };
      *row("four bytes in one arrival") << intervalMs << QByteArrayList{QByteArray("\x01\x02\x03\x04", 4)}
                                        << QList<int>{4} << QList<int>{0x0304} << 2 << false;
      *row("split sample") << intervalMs << QByteArrayList{QByteArray(1, '\x02'), QByteArray(1, '\x00')}
                           << QList<int>{1, 1} << QList<int>{-1, 0x0200} << 1 << false;
      *row("three bytes then one") << intervalMs << QByteArrayList{QByteArray("\x01\x02\x03", 3), QByteArray(1, '\x04')}
                                   << QList<int>{3, 1} << QList<int>{0x0102, 0x0304} << 2 << false;
      *row("odd byte left waiting") << intervalMs << QByteArrayList{QByteArray("\x01\x02\x03", 3)} << QList<int>{3}
                                    << QList<int>{0x0102} << 1 << true;
      *row("a hundred samples in one arrival") << intervalMs << QByteArrayList{burst} << QList<int>{200}
                                               << QList<int>{0x1863} << 100 << false;
    }
  }

  // Handles each notification as the window would: notes the count, drains the port, and keeps the
  // newest sample. In the split sample row the first notification completes nothing and records
  // -1; the second byte completes 0x0200.
  void notificationsTakeEveryWaitingSample() {
    QFETCH(int, intervalMs);
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QList<int>, counts);
    QFETCH(QList<int>, newest);
    QFETCH(int, taken);
    QFETCH(bool, byteLeft);
    TSampleReader reader(*port_);
    QList<int> seenCounts, seenNewest;
    connect(port_.get(), &TComPort::RxChar, this, [&](int count) {
      seenCounts.append(count);
      const auto sample = reader.TakeNewest();
      seenNewest.append(sample ? sample->First * 256 + sample->Second : -1);
    });
    port_->SetNotificationInterval(intervalMs);
    port_->Open();
    for (qsizetype i = 0; i < arrivals.size(); ++i) {
      terminal_->Send(arrivals[i]);
      // Each arrival must be announced before the next is sent. Otherwise the two bytes of the
      // split sample could come as one notification of 2 instead of two of 1.
      QTRY_COMPARE_WITH_TIMEOUT(seenCounts.size(), i + 1, 10000);
    }
    QTest::qWait(100);  // room for a stray notification, which must not come
    QCOMPARE(seenCounts, counts);
    QCOMPARE(seenNewest, newest);
    QCOMPARE(reader.SamplesTaken(), std::uint64_t(taken));
    // Holds for the odd byte too: it has left the port and waits inside the reader, which the next
    // check shows.
    QCOMPARE(port_->InputCount(), 0);
    QCOMPARE(reader.HasPendingByte(), byteLeft);
  }

  // The reader drops its half sample on the port's Closed signal. If it did not, the old 0x01
  // would pair with 0x02 after reopening and give 0x0102, with 0x03 left over, instead of 0x0203.
  void closingForgetsALoneByte() {
    TSampleReader reader(*port_);
    QList<int> newest;
    connect(port_.get(), &TComPort::RxChar, this, [&] {
      const auto sample = reader.TakeNewest();
      newest.append(sample ? sample->First * 256 + sample->Second : -1);
    });
    port_->Open();
    terminal_->Send(QByteArray(1, '\x01'));
    QTRY_COMPARE_WITH_TIMEOUT(newest.size(), 1, 10000);
    QVERIFY(reader.HasPendingByte());
    port_->Close();
    QVERIFY(!reader.HasPendingByte());
    port_->Open();
    terminal_->Send(QByteArray("\x02\x03", 2));
    QTRY_COMPARE_WITH_TIMEOUT(newest.size(), 2, 10000);
    QCOMPARE(newest, (QList<int>{-1, 0x0203}));
  }

  // The loss is noticed by the event loop, not by a call on the port, so the test only waits.
  // DeviceLost and Closed must each come once, and no exception may escape into the loop.
  void farSideClosingClosesThePortQuietly() {
    QSignalSpy lost(port_.get(), &TComPort::DeviceLost);
    QSignalSpy closed(port_.get(), &TComPort::Closed);
    port_->Open();
    terminal_->CloseMaster();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    QVERIFY(!port_->Connected());
    QCOMPARE(closed.count(), 1);
    // A port left open on a hung-up line spins the event loop; a closed one
    // leaves the process idle. The bound only tells idle from a busy loop.
    const double cpuBefore = ProcessCpuSeconds();
    QVERIFY_THROWS_NO_EXCEPTION(QTest::qWait(1000));
    const double cpuUsed = ProcessCpuSeconds() - cpuBefore;
    QVERIFY2(cpuUsed < 0.3, qPrintable(QString("%1 s of CPU in 1 s after hang-up").arg(cpuUsed)));
    // Counted again after the wait, to catch a loss that is reported repeatedly.
    QCOMPARE(lost.count(), 1);
    const LinkOutcome outcome = OutcomeOf([&] { port_->WriteStr(LedCommand(true)); });
    QCOMPARE(outcome.message, kWriteFailed.arg(EBADF));
  }

  // The port still counts as open here, so the error is the kernel's EIO and not the EBADF of a
  // closed port. The failed write must not swallow the loss: DeviceLost still has to follow.
  void writingToAHungUpLineFails() {
    QSignalSpy lost(port_.get(), &TComPort::DeviceLost);
    port_->Open();
    terminal_->CloseMaster();
    // Before the event loop has noticed the hang-up, the write itself fails.
    const LinkOutcome outcome = OutcomeOf([&] { port_->WriteStr(LedCommand(true)); });
    QCOMPARE(outcome.message, kWriteFailed.arg(EIO));
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    QVERIFY(!port_->Connected());
  }

  // Close runs before the event loop can see the hang-up. "done" is the outcome when nothing was
  // thrown, and the wait at the end gives any late event a chance to throw.
  void closingRightAfterAHangUpIsQuiet() {
    port_->Open();
    terminal_->CloseMaster();
    QCOMPARE(OutcomeOf([&] { port_->Close(); }).message, "done");
    QVERIFY(!port_->Connected());
    QVERIFY_THROWS_NO_EXCEPTION(QTest::qWait(100));
  }

  void blockedWriteGivesUpAfterItsBound_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("boundMs");
    // The bound is 1000 ms plus 100 ms per byte, so one byte gives 1100 and three give 1300.
    QTest::newRow("one byte") << QByteArray("1") << 1100;
    QTest::newRow("three bytes") << QByteArray("121") << 1300;
  }

  void blockedWriteGivesUpAfterItsBound() {
    QFETCH(QByteArray, text);
    QFETCH(int, boundMs);
    // Opened before the port, whose own open is exclusive and would shut this one out. It provides
    // a descriptor on the port's side of the terminal, through which output can be stopped and
    // restarted.
    ProgramSide side(terminal_->SlavePath());
    QVERIFY(side.Fd() >= 0);
    port_->Open();
    // Output stopped as by flow control: the kernel takes no byte at all.
    QCOMPARE(::tcflow(side.Fd(), TCOOFF), 0);
    QElapsedTimer waited;
    waited.start();
    const LinkOutcome outcome = OutcomeOf([&] { port_->WriteStr(text.toStdString()); });
    const qint64 waitedMs = waited.elapsed();
    QCOMPARE(outcome.message, kWriteFailed.arg(ETIMEDOUT));
    // The wait ends at its deadline, never before (a few ms of clock rounding).
    QVERIFY2(waitedMs >= boundMs - 5, qPrintable(QString("gave up after %1 ms").arg(waitedMs)));
    // The abandoned text is not sent late, and the port still works.
    QCOMPARE(::tcflow(side.Fd(), TCOON), 0);
    QCOMPARE(terminal_->Receive(300), QByteArray());
    QCOMPARE(port_->WriteStr("2"), 1);
    QCOMPARE(terminal_->Receive(), QByteArray("2"));
  }

  void notificationsWaitWhileAWriteIsWaiting_data() {
    QTest::addColumn<int>("intervalMs");
    QTest::newRow("every arrival") << 0;
    QTest::newRow("paced") << 20;
  }

  // A handler run in the middle of WriteStr could re-enter the caller's code. The flag is raised
  // just around the write, and the handler records its value, so one false entry means the
  // notification came after the write had ended.
  void notificationsWaitWhileAWriteIsWaiting() {
    QFETCH(int, intervalMs);
    ProgramSide side(terminal_->SlavePath());
    QVERIFY(side.Fd() >= 0);
    port_->SetNotificationInterval(intervalMs);
    port_->Open();
    bool writing = false;
    QList<bool> duringWrite;
    connect(port_.get(), &TComPort::RxChar, this, [&] {
      duringWrite.append(writing);
      char bytes[2];
      // Takes both bytes, so nothing is left over that would need a second notification.
      port_->Read(bytes, 2);
    });
    QCOMPARE(::tcflow(side.Fd(), TCOOFF), 0);
    terminal_->Send(QByteArray("\x01\x02", 2));
    // The input has to be waiting before the write starts; if it came later, the test could pass
    // without ever putting the port to the choice.
    QVERIFY(side.WaitForQueuedInput(2, 10000));
    writing = true;
    const LinkOutcome outcome = OutcomeOf([&] { port_->WriteStr("1"); });
    writing = false;
    QCOMPARE(outcome.code, ETIMEDOUT);  // the write really waited
    QTRY_COMPARE_WITH_TIMEOUT(duringWrite.size(), 1, 10000);
    QCOMPARE(duringWrite, QList<bool>{false});
  }

 private:
  // Declared before the port, so that on destruction too the port goes first, as in cleanup.
  std::unique_ptr<PseudoTerminal> terminal_;
  std::unique_ptr<TComPort> port_;
};

// Runs with a QCoreApplication: the event loop the notifications need, but no display.
QTEST_GUILESS_MAIN(ComPortIoTest)
#include "comport_io_test.moc"
