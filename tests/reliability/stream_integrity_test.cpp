// A long stream of samples through a real pseudo-terminal, written by a
// second thread in pieces of many sizes while the Qt event loop reads it:
// every sample is taken exactly once, in order, with the bytes paired as
// sent, and nothing is left waiting at the end.
//
// The samples count up, so the newest one of each notification must be
// larger than the one before: a lost, doubled or shifted byte breaks that.

#include "comport.h"
#include "port_settings.h"
#include "pseudo_terminal.h"
#include "sample_reader.h"

#include <QDeadlineTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <random>
#include <utility>
#include <thread>

namespace {

// Sample k is k + 0x0100 (so that both bytes vary), high byte first.
QByteArray CountingStream(int samples) {
  QByteArray stream;
  stream.reserve(2 * samples);
  for (int k = 0; k < samples; ++k) {
    const int value = k + 0x0100;
    stream.append(char(value >> 8)).append(char(value & 0xFF));
  }
  return stream;
}

int ValueOf(const TRawSample& sample) { return sample.First * 256 + sample.Second; }

// Sends a stream from a thread of its own, in pieces whose sizes are drawn
// from [minPiece, maxPiece], pausing after some of them so that pieces
// arrive apart as well as together. Its end keeps the event loop running
// until the thread has stopped, so a failed check cannot leave it blocked.
class PieceWriter {
 public:
  PieceWriter(PseudoTerminal& device, QByteArray stream, int minPiece, int maxPiece)
      : thread_([=, this, &device] { Send(device, stream, minPiece, maxPiece); }) {}
  ~PieceWriter() {
    stop_ = true;
    while (!done_) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    thread_.join();
  }
  bool Done() const { return done_; }

 private:
  void Send(PseudoTerminal& device, const QByteArray& stream, int minPiece, int maxPiece) {
    std::mt19937 random(unsigned(stream.size()));
    std::uniform_int_distribution<int> pieceSize(minPiece, maxPiece);
    std::uniform_int_distribution<int> pauseUs(0, 3);
    for (qsizetype at = 0; at < stream.size() && !stop_;) {
      const qsizetype size = qMin<qsizetype>(pieceSize(random), stream.size() - at);
      device.Send(stream.mid(at, size));
      at += size;
      if (const int pause = pauseUs(random); pause > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100 * pause));
    }
    done_ = true;
  }

  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Waits until the writer is done and `expected` samples have been taken, for
// as long as samples keep coming: it gives up only after `stallMs` without
// one, since a lost byte leaves the count short for good.
bool WaitForAllSamples(const TSampleReader& reader, const PieceWriter& writer,
                       std::uint64_t expected, int stallMs = 15000) {
  std::uint64_t seen = reader.SamplesTaken();
  QDeadlineTimer stall(stallMs);
  while (!(writer.Done() && reader.SamplesTaken() == expected)) {
    if (stall.hasExpired()) return false;
    QTest::qWait(20);
    if (reader.SamplesTaken() != seen) {
      seen = reader.SamplesTaken();
      stall.setRemainingTime(stallMs);
    }
  }
  return true;
}

}  // namespace

class StreamIntegrityTest : public QObject {
  Q_OBJECT

 private slots:
  void everySampleOnceInOrder_data();
  void everySampleOnceInOrder();
};

void StreamIntegrityTest::everySampleOnceInOrder_data() {
  QTest::addColumn<int>("intervalMs");
  QTest::addColumn<int>("samples");
  QTest::addColumn<int>("minPiece");
  QTest::addColumn<int>("maxPiece");
  // Announced at every arrival, and paced to a 60 Hz screen's refresh.
  for (const auto& [intervalMs, pace] : {std::pair{0, "every arrival"}, std::pair{16, "paced"}}) {
    auto row = [&, pace = pace](const char* name) { return &QTest::newRow(qPrintable(QString("%1, %2").arg(name, pace))); };
    *row("byte by byte") << intervalMs << 3000 << 1 << 1;
    *row("odd pieces of 3") << intervalMs << 6000 << 3 << 3;
    *row("random 1..7") << intervalMs << 8000 << 1 << 7;
    *row("random 1..600") << intervalMs << 20000 << 1 << 600;
    *row("bursts past the read buffer") << intervalMs << 30000 << 4095 << 9001;
  }
}

void StreamIntegrityTest::everySampleOnceInOrder() {
  QFETCH(int, intervalMs);
  QFETCH(int, samples);
  QFETCH(int, minPiece);
  QFETCH(int, maxPiece);
  PseudoTerminal device;
  MapPortTo(PortSettings::kPortName, device.SlavePath());
  TComPort port;
  port.SetPort(PortSettings::kPortName);
  port.SetNotificationInterval(intervalMs);
  port.Open();
  TSampleReader reader(port);

  int newest = -1;
  int outOfOrder = 0;
  connect(&port, &TComPort::RxChar, this, [&] {
    if (const auto sample = reader.TakeNewest()) {
      outOfOrder += ValueOf(*sample) <= newest;
      newest = ValueOf(*sample);
    }
  });

  PieceWriter writer(device, CountingStream(samples), minPiece, maxPiece);
  QVERIFY2(WaitForAllSamples(reader, writer, std::uint64_t(samples)),
           qPrintable(QString("%1 of %2 samples taken").arg(reader.SamplesTaken()).arg(samples)));

  QCOMPARE(outOfOrder, 0);
  QCOMPARE(newest, samples - 1 + 0x0100);
  QVERIFY(!reader.HasPendingByte());
  QTest::qWait(50);  // nothing more may turn up
  QCOMPARE(reader.SamplesTaken(), std::uint64_t(samples));
}

QTEST_GUILESS_MAIN(StreamIntegrityTest)
#include "stream_integrity_test.moc"
