// The port paced to a notification interval, over real pseudo-terminals
// with the real event loop: the first arrival after a quiet spell is
// announced at once, a stream at most once per interval with every sample
// taken in order, bytes wait in the kernel between looks, a quiet look hands
// the line back to the read notification, and faults while paced behave as
// without pacing, a read that fails among them.

#include "comport.h"
#include "link_fixture.h"
#include "port_settings.h"
#include "sample_reader.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

constexpr int kLongMs = 600000;  // a look that never comes within a test

QByteArray SampleOf(int value) {
  QByteArray bytes;
  return bytes.append(char(value >> 8)).append(char(value & 0xFF));
}
int ValueOf(const TRawSample& sample) { return sample.First * 256 + sample.Second; }

// This process's descriptors on the controlling side of a pseudo-terminal.
std::set<int> PseudoTerminalMasters() {
  struct stat multiplexer {};
  if (::stat("/dev/ptmx", &multiplexer) != 0) return {};
  std::set<int> masters;
  for (const QString& name : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System)) {
    struct stat info {};
    const int fd = name.toInt();
    if (::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == multiplexer.st_rdev)
      masters.insert(fd);
  }
  return masters;
}

}  // namespace

class ComPortPacingTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    terminal_ = MappedTerminal();
    port_ = FixedNamePort();
    reader_ = std::make_unique<TSampleReader>(*port_);
    newest_.clear();
    connect(port_.get(), &TComPort::RxChar, this, [this] {
      const auto sample = reader_->TakeNewest();
      newest_.append(sample ? ValueOf(*sample) : -1);
    });
  }
  void cleanup() {
    reader_.reset();
    port_.reset();
    terminal_.reset();
  }

  // Announced at once, then paced: what comes next waits in the kernel's
  // queue, unread, until the look; a look that finds nothing hands the
  // line back, so the next arrival is announced at once again; an interval
  // of 0 ends pacing at once.
  void pacingStartsWithAnArrivalAndEndsWithAQuietLook() {
    const ProgramSide side(terminal_->SlavePath());
    port_->SetNotificationInterval(kLongMs);
    port_->Open();
    terminal_->Send(SampleOf(0x0101));
    QTRY_COMPARE_WITH_TIMEOUT(newest_.size(), 1, 10000);
    QVERIFY(port_->Pacing());
    terminal_->Send(SampleOf(0x0202) + SampleOf(0x0203));
    QVERIFY(side.WaitForQueuedInput(4, 5000));
    QTest::qWait(200);
    QCOMPARE(side.QueuedInput(), 4);  // nobody read the line meanwhile
    QCOMPARE(newest_.size(), 1);
    QCOMPARE(port_->InputCount(), qint64(4));  // but the count includes it
    port_->SetNotificationInterval(20);  // the look comes now
    QTRY_COMPARE_WITH_TIMEOUT(newest_.size(), 2, 10000);
    QCOMPARE(newest_, (QList<int>{0x0101, 0x0203}));
    QTRY_VERIFY_WITH_TIMEOUT(!port_->Pacing(), 10000);
    port_->SetNotificationInterval(kLongMs);
    terminal_->Send(SampleOf(0x0304));
    QTRY_COMPARE_WITH_TIMEOUT(newest_.size(), 3, 10000);
    QCOMPARE(newest_.last(), 0x0304);
    QCOMPARE(reader_->SamplesTaken(), std::uint64_t(4));
    QVERIFY(port_->Pacing());
    port_->SetNotificationInterval(0);  // every arrival announced again, from now on
    QVERIFY(!port_->Pacing());
    terminal_->Send(SampleOf(0x0405));
    QTRY_COMPARE_WITH_TIMEOUT(newest_.size(), 4, 10000);
    QCOMPARE(newest_.last(), 0x0405);
  }

  // A sample every millisecond for about a second: announced no more often
  // than once per interval, each announcement's newest sample newer than the
  // last, every sample taken.
  void aStreamIsAnnouncedOncePerInterval() {
    constexpr int kIntervalMs = 50;
    constexpr int kSamples = 1000;
    QList<qint64> announcedAtMs;
    QElapsedTimer clock;
    clock.start();
    connect(port_.get(), &TComPort::RxChar, this, [&] { announcedAtMs.append(clock.elapsed()); });
    port_->SetNotificationInterval(kIntervalMs);
    port_->Open();
    std::atomic<bool> sent{false};
    std::thread device([&] {
      for (int k = 0; k < kSamples; ++k) {
        terminal_->Send(SampleOf(0x0100 + k));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      sent = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(sent && reader_->SamplesTaken() == std::uint64_t(kSamples), 30000);
    device.join();
    QCOMPARE(newest_.last(), 0x0100 + kSamples - 1);
    for (qsizetype i = 1; i < newest_.size(); ++i) QVERIFY(newest_[i] > newest_[i - 1] || newest_[i] == -1);
    QVERIFY2(newest_.size() >= 3, qPrintable(QString("%1 announcements").arg(newest_.size())));
    // Looks keep to their schedule: one that came late is followed by one
    // on time, so only the count over the whole stream is bounded.
    const qint64 spanMs = announcedAtMs.last() - announcedAtMs.first();
    QVERIFY2(announcedAtMs.size() <= spanMs / kIntervalMs + 2,
             qPrintable(QString("%1 announcements in %2 ms").arg(announcedAtMs.size()).arg(spanMs)));
  }

  // Bytes read by QSerialPort during a write (it reads while it waits) are
  // older than those still in the line: they are taken first, so a sample
  // split across the two is paired as sent.
  void bytesBufferedDuringAWriteComeFirst() {
    ProgramSide side(terminal_->SlavePath());
    port_->SetNotificationInterval(kLongMs);
    port_->Open();
    terminal_->Send(SampleOf(0x0011));
    QTRY_COMPARE_WITH_TIMEOUT(newest_.size(), 1, 10000);
    QVERIFY(port_->Pacing());
    QCOMPARE(::tcflow(side.Fd(), TCOOFF), 0);
    terminal_->Send(QByteArray("\x01\x02\x03", 3));
    QVERIFY(side.WaitForQueuedInput(3, 5000));
    QCOMPARE(OutcomeOf([&] { port_->WriteStr("1"); }).code, ETIMEDOUT);
    QCOMPARE(side.QueuedInput(), 0);  // now in QSerialPort's buffer
    terminal_->Send(QByteArray("\x04\x05\x06", 3));
    QVERIFY(side.WaitForQueuedInput(3, 5000));
    port_->SetNotificationInterval(20);
    QTRY_COMPARE_WITH_TIMEOUT(reader_->SamplesTaken(), std::uint64_t(4), 10000);
    QCOMPARE(newest_.last(), 0x0506);
    QCOMPARE(newest_.size(), 2);
    QVERIFY(!reader_->HasPendingByte());
  }

  // The device going away while the port is paced: closed quietly, once,
  // and the process left idle.
  void deviceLostWhilePacedClosesQuietly() {
    QSignalSpy lost(port_.get(), &TComPort::DeviceLost);
    QSignalSpy closed(port_.get(), &TComPort::Closed);
    port_->SetNotificationInterval(20);
    port_->Open();
    terminal_->Send(SampleOf(0x0102));
    QTRY_COMPARE_WITH_TIMEOUT(newest_.size(), 1, 10000);
    QVERIFY(port_->Pacing());
    terminal_->Send(SampleOf(0x0103));
    terminal_->CloseMaster();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    QVERIFY(!port_->Connected());
    QVERIFY(!port_->Pacing());
    QCOMPARE(closed.count(), 1);
    const double cpuBefore = ProcessCpuSeconds();
    QTest::qWait(1000);
    const double cpuUsed = ProcessCpuSeconds() - cpuBefore;
    QVERIFY2(cpuUsed < 0.3, qPrintable(QString("%1 s of CPU in 1 s after hang-up").arg(cpuUsed)));
    QCOMPARE(lost.count(), 1);
  }

  // A port on the controlling side of a pseudo-terminal, whose reads fail
  // with EIO once the far side has closed and its last bytes are taken (a
  // line hung up from the far side reads as empty instead): the read that
  // fails while paced takes the device-lost path at once, though no look
  // is due for minutes.
  void readErrorWhilePacedIsADeviceLost() {
    QSignalSpy lost(port_.get(), &TComPort::DeviceLost);
    QSignalSpy closed(port_.get(), &TComPort::Closed);
    // Through a link of its own: the port's lock file is named after the
    // path, and other tests may open a pair at the same time.
    const QTemporaryDir dir;
    const QString multiplexer = dir.filePath("ptmx");
    QVERIFY(QFile::link("/dev/ptmx", multiplexer));
    MapPortTo(PortSettings::kPortName, multiplexer);
    port_->SetNotificationInterval(kLongMs);
    const std::set<int> before = PseudoTerminalMasters();
    port_->Open();
    std::set<int> opened = PseudoTerminalMasters();
    for (const int fd : before) opened.erase(fd);
    QCOMPARE(opened.size(), std::size_t(1));
    const int master = *opened.begin();
    QCOMPARE(::unlockpt(master), 0);
    const int device = ::ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(device >= 0);
    termios raw = LineSettingsOf(device);
    ::cfmakeraw(&raw);
    QCOMPARE(::tcsetattr(device, TCSANOW, &raw), 0);
    const QByteArray last = SampleOf(0x0102);
    QCOMPARE(::write(device, last.constData(), std::size_t(last.size())), ssize_t(last.size()));
    ::close(device);
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    QCOMPARE(newest_, QList<int>{0x0102});  // taken before the failing read
    QVERIFY(!port_->Connected());
    QCOMPARE(closed.count(), 1);
  }

  // Opened again after a close, the port starts unpaced: the first arrival
  // is announced at once.
  void reopenedPortAnnouncesAtOnce() {
    port_->SetNotificationInterval(kLongMs);
    port_->Open();
    terminal_->Send(SampleOf(0x0102));
    QTRY_COMPARE_WITH_TIMEOUT(newest_.size(), 1, 10000);
    QVERIFY(port_->Pacing());
    port_->Close();
    QVERIFY(!port_->Pacing());
    port_->Open();
    terminal_->Send(SampleOf(0x0203));
    QTRY_COMPARE_WITH_TIMEOUT(newest_.size(), 2, 10000);
    QCOMPARE(newest_.last(), 0x0203);
  }

 private:
  std::unique_ptr<PseudoTerminal> terminal_;
  std::unique_ptr<TComPort> port_;
  std::unique_ptr<TSampleReader> reader_;
  QList<int> newest_;  // per announcement: the newest sample taken, -1 for none
};

QTEST_GUILESS_MAIN(ComPortPacingTest)
#include "comport_pacing_test.moc"
