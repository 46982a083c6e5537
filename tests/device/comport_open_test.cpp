// Opening and closing the serial port over real pseudo-terminals: the line
// settings in force, the error number of each failed open, exclusive access
// from this and other processes, and what closing discards.

#include "comport.h"
#include "link_fixture.h"
#include "port_settings.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>

namespace {

// A literal copy of the message, so that a changed wording fails the comparisons. %1 takes the
// errno value.
const QString kOpenFailed = "Unable to open com port (win error code: %1)";

// Settings deliberately unlike the port's, so that each check can fail.
void UnsettleLine(int fd) {
  termios line = LineSettingsOf(fd);
  // 9600 differs from the port's 19200, so both speed rows start out wrong.
  cfsetispeed(&line, B9600);
  cfsetospeed(&line, B9600);
  line.c_cflag |= CSTOPB | CRTSCTS;
  line.c_iflag |= IXON | IXOFF | IXANY | INPCK | ISTRIP | ICRNL | INLCR | BRKINT;
  line.c_oflag |= OPOST;
  line.c_lflag |= ICANON | ECHO | ECHONL | ISIG | IEXTEN;
  // Both are nonzero, as the port must set both to zero; with zero in each, a raw read returns at
  // once with whatever is there.
  line.c_cc[VMIN] = 5;
  line.c_cc[VTIME] = 10;
  ::tcsetattr(fd, TCSANOW, &line);
}

// Brings speeds, flag words and control characters to one type, so that a single masked comparison
// serves every row. VTIME is what remains when no other name matches, so a new field needs its own
// test above the last line.
tcflag_t Field(const termios& line, const QString& field) {
  if (field == "ispeed") return cfgetispeed(&line);
  if (field == "ospeed") return cfgetospeed(&line);
  if (field == "cflag") return line.c_cflag;
  if (field == "iflag") return line.c_iflag;
  if (field == "oflag") return line.c_oflag;
  if (field == "lflag") return line.c_lflag;
  if (field == "vmin") return line.c_cc[VMIN];
  return line.c_cc[VTIME];
}

// Opens the port from this process, or from a probe process that lets go
// again at once. "opened" with number 0 when it opened.
LinkOutcome OpenFrom(bool anotherProcess) {
  // The port is local to this block, so it is closed again on return and does not hold up a later
  // open.
  if (!anotherProcess) {
    TComPort port;
    port.SetPort(PortSettings::kPortName);
    LinkOutcome outcome = OutcomeOf([&] { port.Open(); });
    // OutcomeOf says "done" when nothing was thrown; the word is changed so that both ways of
    // opening can be compared with the same text.
    if (outcome.message == "done") outcome.message = "opened";
    return outcome;
  }
  QProcess probe;
  probe.start(PORT_OPEN_PROBE, {});
  // The end of its input is what makes the probe let go of the port and exit.
  probe.closeWriteChannel();
  if (!probe.waitForFinished(30000)) return {"probe did not finish", -1};
  // The error number travels as the exit code, which holds 0 to 255; EBUSY, the one expected here,
  // fits.
  return {QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed(), probe.exitCode()};
}

// Holds the port open, here or in a probe process, until released.
class PortHolder {
 public:
  // Returns once the port is held: at once for a local port, and for a probe after its first full
  // line of output. The loop also ends if the probe exits or stays silent for 30 seconds, so
  // callers must check Holding before relying on it.
  explicit PortHolder(bool anotherProcess) {
    if (!anotherProcess) {
      local_ = std::make_unique<TComPort>();
      local_->SetPort(PortSettings::kPortName);
      local_->Open();
      return;
    }
    remote_.start(PORT_OPEN_PROBE, {});
    while (!remote_.canReadLine() && remote_.waitForReadyRead(30000)) {
    }
  }
  // A probe keeps the port for as long as it runs, so its process state stands for the open port.
  bool Holding() const {
    return local_ ? local_->Connected() : remote_.state() == QProcess::Running;
  }
  // Ends the hold in one of two ways. Closing the probe's input lets it finish by itself, while a
  // kill gives it no chance to tidy up and leaves the kernel to close its descriptors. The kill
  // flag has no effect on a local port.
  void Release(bool kill) {
    if (local_) {
      local_->Close();
      return;
    }
    if (kill)
      remote_.kill();
    else
      remote_.closeWriteChannel();
    // The port is free only when the process has ended, so an open tried before that could still
    // be refused.
    remote_.waitForFinished(30000);
  }

 private:
  // Set only when this process is the holder; null means that the probe is.
  std::unique_ptr<TComPort> local_;
  QProcess remote_;
};

}  // namespace

class ComPortOpenTest : public QObject {
  Q_OBJECT

 private slots:
  // A new terminal for every data row, so neither changed line settings nor exclusive mode carry
  // over from one row to the next.
  void init() { terminal_ = MappedTerminal(); }
  void cleanup() { terminal_.reset(); }

  void openingAppliesTheLineSettings_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("expected");
    // For values compared whole, such as speeds; the flag rows mask out the bits they do not
    // judge.
    const uint all = ~0u;
    QTest::newRow("input speed 19200") << "ispeed" << all << uint(B19200);
    QTest::newRow("output speed 19200") << "ospeed" << all << uint(B19200);
    // The kernel holds every pseudo-terminal at 8 data bits without parity,
    // whatever is asked, so those two settings cannot be told apart here.
    QTest::newRow("1 stop bit") << "cflag" << uint(CSTOPB) << 0u;
    QTest::newRow("no RTS/CTS flow control") << "cflag" << uint(CRTSCTS) << 0u;
    // The one flag row whose bits must be set rather than clear. Both are needed: one alone leaves
    // the masked value unequal to the mask.
    QTest::newRow("receiver on, modem lines ignored") << "cflag" << uint(CREAD | CLOCAL) << uint(CREAD | CLOCAL);
    QTest::newRow("no XON/XOFF flow control") << "iflag" << uint(IXON | IXOFF | IXANY) << 0u;
    QTest::newRow("parity not checked") << "iflag" << uint(INPCK | ISTRIP) << 0u;
    QTest::newRow("no input translation") << "iflag" << uint(ICRNL | INLCR | IGNCR | BRKINT) << 0u;
    QTest::newRow("no output processing") << "oflag" << uint(OPOST) << 0u;
    QTest::newRow("no line editing, echo or signals")
        << "lflag" << uint(ICANON | ECHO | ECHONL | ISIG | IEXTEN) << 0u;
    QTest::newRow("reads wait for no byte") << "vmin" << all << 0u;
    QTest::newRow("reads wait for no time") << "vtime" << all << 0u;
  }

  void openingAppliesTheLineSettings() {
    QFETCH(QString, field);
    QFETCH(uint, mask);
    QFETCH(uint, expected);
    // The master reports the line settings of the program's side.
    UnsettleLine(terminal_->MasterFd());
    // Shows that the setting is wrong beforehand, so the comparison after Open can pass only if
    // Open changed it.
    QVERIFY((Field(LineSettingsOf(terminal_->MasterFd()), field) & mask) != expected);
    TComPort port;
    port.SetPort(PortSettings::kPortName);
    port.Open();
    QCOMPARE(Field(LineSettingsOf(terminal_->MasterFd()), field) & mask, expected);
  }

  void failedOpenGivesTheNumberOfTheFailingStep_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("code");
    QTest::newRow("missing device") << "missing" << ENOENT;
    QTest::newRow("path through a file") << "through file" << ENOTDIR;
    // A directory cannot be opened for writing, so the open call itself fails, as it does for the
    // two paths above. The two rows below get past that call and fail when the file is treated as
    // a terminal.
    QTest::newRow("a directory") << "directory" << EISDIR;
    QTest::newRow("a regular file") << "file" << ENOTTY;
    QTest::newRow("a device that is no terminal") << "/dev/null" << ENOTTY;
  }

  void failedOpenGivesTheNumberOfTheFailingStep() {
    QFETCH(QString, what);
    QFETCH(int, code);
    QTemporaryDir dir;
    QTemporaryFile file;
    // QTemporaryFile has a name only once it has been opened, and the paths below are built from
    // that name.
    QVERIFY(dir.isValid() && file.open());
    // The directory is new and empty, so COM15 in it does not exist. A row that matches none of
    // the words, /dev/null here, is itself the path.
    const QString path = what == "missing"        ? dir.path() + "/COM15"
                         : what == "through file" ? file.fileName() + "/COM15"
                         : what == "directory"    ? dir.path()
                         : what == "file"         ? file.fileName()
                                                  : what;
    MapPortTo(PortSettings::kPortName, path);
    TComPort port;
    port.SetPort(PortSettings::kPortName);
    const LinkOutcome outcome = OutcomeOf([&] { port.Open(); });
    QCOMPARE(outcome.message, kOpenFailed.arg(code));
    QCOMPARE(outcome.code, code);
    // A failure after the file was opened must not leave the port half open, and a Close that
    // follows has to pass without an error.
    QVERIFY(!port.Connected());
    QCOMPARE(OutcomeOf([&] { port.Close(); }).message, "done");
  }

  void busyPortIsRefused_data() {
    QTest::addColumn<bool>("heldElsewhere");
    QTest::addColumn<bool>("openedElsewhere");
    QTest::addColumn<bool>("holderKilled");
    QTest::newRow("second port in this process") << false << false << false;
    QTest::newRow("held by another process") << true << false << false;
    QTest::newRow("opened from another process") << false << true << false;
    QTest::newRow("held by a process that is then killed") << true << false << true;
  }

  // The same attempt is made twice, first while the port is held and then after its release. The
  // second shows that the refusal came from the holder and not from the terminal or its mapping.
  void busyPortIsRefused() {
    QFETCH(bool, heldElsewhere);
    QFETCH(bool, openedElsewhere);
    QFETCH(bool, holderKilled);
    PortHolder holder(heldElsewhere);
    QVERIFY(holder.Holding());
    const LinkOutcome refused = OpenFrom(openedElsewhere);
    QCOMPARE(refused.message, kOpenFailed.arg(EBUSY));
    QCOMPARE(refused.code, EBUSY);
    // A killed holder cannot take back the terminal's exclusive mode, which belongs to the
    // terminal and not to the process. That is why the killed row needs one more step before the
    // port can be opened again.
    holder.Release(holderKilled);
    if (holderKilled) terminal_->EndExclusiveMode();  // as the device's last close
    const LinkOutcome opened = OpenFrom(openedElsewhere);
    QCOMPARE(opened.message, "opened");
    QCOMPARE(opened.code, 0);
  }

  void openingAnOpenPortDoesNothing() {
    TComPort port;
    port.SetPort(PortSettings::kPortName);
    port.Open();
    QCOMPARE(OutcomeOf([&] { port.Open(); }).message, "done");
    QVERIFY(port.Connected());
    // A byte still gets through, so the second Open has left the first connection working.
    QCOMPARE(port.WriteStr("1"), 1);
    QCOMPARE(terminal_->Receive(), QByteArray("1"));
  }

  void closingIsSafeWhenClosedAndTwice() {
    TComPort port;
    port.SetPort(PortSettings::kPortName);
    QSignalSpy closed(&port, &TComPort::Closed);
    QCOMPARE(OutcomeOf([&] { port.Close(); }).message, "done");
    port.Open();
    QCOMPARE(OutcomeOf([&] { port.Close(); }).message, "done");
    QCOMPARE(OutcomeOf([&] { port.Close(); }).message, "done");
    QVERIFY(!port.Connected());
    // Three calls to Close but one signal: only the call that really closed the port may emit it.
    QCOMPARE(closed.count(), 1);
  }

  void closingDiscardsQueuedBytes_data() {
    QTest::addColumn<bool>("notifiedFirst");
    QTest::newRow("bytes still in the kernel's queue") << false;
    QTest::newRow("bytes already announced") << true;
  }

  void closingDiscardsQueuedBytes() {
    QFETCH(bool, notifiedFirst);
    // Opened before the port's exclusive open and kept to the end, so that the terminal's input
    // queue can still be examined while the port is closed.
    ProgramSide side(terminal_->SlavePath());
    QVERIFY(side.Fd() >= 0);
    TComPort port;
    port.SetPort(PortSettings::kPortName);
    QSignalSpy arrivals(&port, &TComPort::RxChar);
    port.Open();
    terminal_->Send(QByteArray("\x01\x02\x03", 3));
    // The two rows stop at different points. Waiting for the signal runs the event loop, so the
    // port has already dealt with the bytes; the other wait leaves them in the kernel's queue.
    if (notifiedFirst)
      QTRY_COMPARE_WITH_TIMEOUT(arrivals.count(), 1, 10000);
    else
      QVERIFY(side.WaitForQueuedInput(3, 10000));
    port.Close();
    // Checked before reopening, which shows that Close itself emptied the queue.
    QCOMPARE(side.QueuedInput(), 0);
    port.Open();
    // Forgets the notification of the first session, so that the counts below concern only the
    // reopened port.
    arrivals.clear();
    QTest::qWait(200);
    QCOMPARE(arrivals.count(), 0);
    QCOMPARE(port.InputCount(), 0);
    // Only what the device sends after reopening arrives.
    terminal_->Send(QByteArray("\x04\x05", 2));
    QTRY_COMPARE_WITH_TIMEOUT(arrivals.count(), 1, 10000);
    // Room for more than the two bytes expected, so a leftover from before the close would raise
    // the count that Read returns.
    char bytes[4] = {};
    QCOMPARE(port.Read(bytes, 4), 2);
    QCOMPARE(QByteArray(bytes, 2), QByteArray("\x04\x05", 2));
  }

 private:
  std::unique_ptr<PseudoTerminal> terminal_;
};

QTEST_GUILESS_MAIN(ComPortOpenTest)
#include "comport_open_test.moc"
