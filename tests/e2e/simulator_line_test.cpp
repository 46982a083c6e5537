// The simulator as a process, over its real pseudo-terminal: the stream the
// program would read, the commands it would send, and the command line.

#include "pseudo_terminal.h"
#include "sim_process.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {
// A ramp over the whole raw range: sample n carries n, so any byte lost,
// doubled or split shows up as a break in the count.
QStringList CountingRamp(int rate) {
  // The period is chosen so that one cycle has 65536 samples, one for each raw value: at 100
  // samples/s it is 655.36 s, at 100000 it is 0.65536 s. Any other period would make the ramp skip
  // or repeat values, and BreaksInCount would report breaks on a sound line.
  return {"--wave", "ramp", "--min", "0", "--max", "65535", "--rate", QString::number(rate),
          "--period", QString::number(65536.0 / rate, 'f', 6)};
}
}  // namespace

// Every test starts a simulator process of its own and the class has no fields, so no test depends
// on another. A slot with a _data partner runs once for each row. A failed check returns from the
// slot at once, and the destructors then end the process and close the line.
class SimulatorLineTest : public QObject {
  Q_OBJECT

 private slots:
  void streamsEverySampleInOrder_data();
  void streamsEverySampleInOrder();
  void reportsEachCommandByte();
  void sendsTypedValuesOnceThenEnds_data();
  void sendsTypedValuesOnceThenEnds();
  void linkLastsWhileRunning_data();
  void linkLastsWhileRunning();
  void replacesOnlyALeftoverLink_data();
  void replacesOnlyALeftoverLink();
  void addsOneStrayByte_data();
  void addsOneStrayByte();
  void rejectsBadCommandLines_data();
  void rejectsBadCommandLines();
  void explainsItsOptions_data();
  void explainsItsOptions();
  void describesWhatItPlays_data();
  void describesWhatItPlays();
};

void SimulatorLineTest::streamsEverySampleInOrder_data() {
  QTest::addColumn<int>("rate");
  QTest::addColumn<int>("openAfterMs");
  QTest::addColumn<int>("count");
  QTest::newRow("default rate") << 100 << 0 << 60;
  // 150000 samples take the ramp past 65535 twice, so the step back to 0 is tested as well.
  QTest::newRow("far above the line's limit") << 100000 << 0 << 150000;
  // Before the far end is opened the line fills up; the stream must wait,
  // not fail, and go on without a gap once it is read.
  QTest::newRow("opened late, line full") << 100000 << 600 << 100000;
}

void SimulatorLineTest::streamsEverySampleInOrder() {
  QFETCH(int, rate);
  QFETCH(int, openAfterMs);
  QFETCH(int, count);
  SimProcess sim;
  QVERIFY(sim.Start(CountingRamp(rate)));
  // Nothing reads the line during this wait: 600 ms at 100000 samples/s is worth 60000 samples, or
  // 120000 bytes. The wait also runs the event loop, which lets QProcess notice a simulator that
  // has exited before its state is checked.
  QTest::qWait(openAfterMs);
  QCOMPARE(sim.Process().state(), QProcess::Running);
  FarEnd line(sim.FarEndPath());
  QVERIFY(line.IsOpen());
  const auto samples = line.ReadSamples(std::size_t(count), 60000);
  // ReadSamples returns what it has when its time is up, so the size must be checked before
  // front() is used.
  QCOMPARE(samples.size(), std::size_t(count));
  // BreaksInCount compares neighbours only and would not see samples missing at the very start;
  // the first one must therefore be 0, even when the line was opened late.
  QCOMPARE(samples.front(), std::uint16_t(0));
  QCOMPARE(BreaksInCount(samples), std::size_t(0));
  QCOMPARE(sim.StopWith(SIGTERM), 0);
}

void SimulatorLineTest::reportsEachCommandByte() {
  SimProcess sim;
  QVERIFY(sim.Start({"--value", "0"}));
  FarEnd line(sim.FarEndPath());
  QVERIFY(line.IsOpen());
  // The literal is split so that the zero byte and the '1' after it are not read as one octal
  // escape, and the length is given because the zero would otherwise end the text. Five bytes go
  // out, and five lines are expected back.
  line.Send(QByteArray("12A\0" "1", 5));
  const QStringList expected = {"LED on", "LED off", "unexpected byte 0x41", "unexpected byte 0x00",
                                "LED on"};
  // Start has already taken the line with the path, so the next one is the first report. A report
  // that never comes reads as an empty string and fails the comparison.
  for (const QString& want : expected) QCOMPARE(sim.NextLine(), want);
  QCOMPARE(sim.StopWith(SIGINT), 0);
}

void SimulatorLineTest::sendsTypedValuesOnceThenEnds_data() {
  QTest::addColumn<int>("rate");
  QTest::newRow("fast") << 1000;
  // Five values at 4 samples/s take a little over a second, well within the 10 s allowed for
  // reading them.
  QTest::newRow("slower than the ticks") << 4;
}

void SimulatorLineTest::sendsTypedValuesOnceThenEnds() {
  QFETCH(int, rate);
  SimProcess sim;
  QVERIFY(sim.Start({"--wave", "stdin", "--rate", QString::number(rate)}));
  FarEnd line(sim.FarEndPath());
  QVERIFY(line.IsOpen());
  // Spaces around a number are accepted, "bad" and 65536 (one above the range) are left out
  // without ending the run, and the 7 has no newline: only the end of the input completes it.
  sim.Process().write("1\n2\n  300 \nbad\n65535\n65536\n7");
  QVERIFY(sim.Process().waitForBytesWritten(5000));
  // Gives the simulator the end of its input. Without it the last value would stay an unfinished
  // line and the process would have no reason to end.
  sim.Process().closeWriteChannel();
  const std::vector<std::uint16_t> expected = {1, 2, 300, 65535, 7};
  QCOMPARE(line.ReadSamples(expected.size(), 10000), expected);
  // No signal is sent here: the simulator must end by itself, and with exit code 0 although two of
  // the lines were refused.
  QVERIFY(sim.Process().waitForFinished(10000));
  QCOMPARE(sim.Process().exitStatus(), QProcess::NormalExit);
  QCOMPARE(sim.Process().exitCode(), 0);
  const QString complaints = sim.Process().readAllStandardError();
  QVERIFY2(complaints.contains("'bad'") && complaints.contains("'65536'"), qPrintable(complaints));
  QVERIFY(line.ReadSamples(1, 200).empty());  // nothing after the last value
}

void SimulatorLineTest::linkLastsWhileRunning_data() {
  QTest::addColumn<int>("signalNumber");
  QTest::newRow("Ctrl+C") << SIGINT;
  QTest::newRow("terminate") << SIGTERM;
  QTest::newRow("hang-up") << SIGHUP;
}

void SimulatorLineTest::linkLastsWhileRunning() {
  QFETCH(int, signalNumber);
  QTemporaryDir dir;
  const QString link = dir.filePath("COM15");
  SimProcess sim;
  QVERIFY(sim.Start({"--link", link}));
  // Checked directly after Start, so the link has to be in place by the time the simulator prints
  // its path.
  QCOMPARE(QFileInfo(link).symLinkTarget(), sim.FarEndPath());
  FarEnd line(link);
  QVERIFY(line.IsOpen());
  QVERIFY(!line.ReadSamples(2, 10000).empty());
  QCOMPARE(sim.StopWith(signalNumber), 0);
  // Asks for the link itself: exists() follows a link and is also false for one whose target is
  // gone, so it would not notice a link left behind.
  QVERIFY(!QFileInfo(link).isSymLink());
}

// What may stand at the --link path before the simulator starts: a link
// left by a run that was killed (SIGKILL leaves no time to remove it; its
// terminal's number is usually given to the next run's line), a link to
// nothing, a regular file, or a link to a terminal in use.
enum class InTheWay { KilledRunsLink, LinkToNothing, RegularFile, LinkToLiveTerminal };

void SimulatorLineTest::replacesOnlyALeftoverLink_data() {
  QTest::addColumn<InTheWay>("inTheWay");
  QTest::addColumn<bool>("replaced");
  QTest::newRow("link of a killed run") << InTheWay::KilledRunsLink << true;
  QTest::newRow("link to nothing") << InTheWay::LinkToNothing << true;
  QTest::newRow("regular file") << InTheWay::RegularFile << false;
  QTest::newRow("link to a terminal in use") << InTheWay::LinkToLiveTerminal << false;
}

void SimulatorLineTest::replacesOnlyALeftoverLink() {
  QFETCH(InTheWay, inTheWay);
  QFETCH(bool, replaced);
  QTemporaryDir dir;
  const QString link = dir.filePath("COM15");
  // Lives until the test returns, so that its terminal is still in use while the simulator decides
  // about the link.
  PseudoTerminal inUse;
  switch (inTheWay) {
    case InTheWay::KilledRunsLink: {
      SimProcess killed;
      QVERIFY(killed.Start({"--link", link}));
      QCOMPARE(killed.StopWith(SIGKILL), -1);  // no normal exit
      QVERIFY(QFileInfo(link).isSymLink());
      break;
    }
    case InTheWay::LinkToNothing: QVERIFY(QFile::link(dir.filePath("gone"), link)); break;
    // The block closes the file, and so writes out its content, before the simulator starts.
    case InTheWay::RegularFile: {
      QFile file(link);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("kept");
      break;
    }
    case InTheWay::LinkToLiveTerminal: QVERIFY(QFile::link(inUse.SlavePath(), link)); break;
  }
  const QFileInfo before(link);
  SimProcess sim;
  const bool started = sim.Start({"--link", link});
  // A refused link shows as a failed Start, since the simulator ends without printing a path.
  QCOMPARE(started, replaced);
  if (replaced) {
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.FarEndPath());
    FarEnd line(link);
    QVERIFY(line.IsOpen());
    QVERIFY(!line.ReadSamples(2, 10000).empty());
    QCOMPARE(sim.StopWith(SIGTERM), 0);
    QVERIFY(!QFileInfo(link).exists() && !QFileInfo(link).isSymLink());
    return;
  }
  // waitForFinished returns false for a process that has already ended, and Start may have noticed
  // the end or not; hence the look at the state first.
  QVERIFY(sim.Process().state() == QProcess::NotRunning || sim.Process().waitForFinished(10000));
  QCOMPARE(sim.Process().exitCode(), 1);
  const QString errors = sim.Process().readAllStandardError();
  QVERIFY2(errors.contains("--link: cannot make " + link + ": File exists"), qPrintable(errors));
  const QFileInfo after(link);
  QCOMPARE(after.isSymLink(), before.isSymLink());
  QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
  // The file must not have been emptied or written over by the refused run.
  if (inTheWay == InTheWay::RegularFile) {
    QFile file(link);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("kept"));
  }
}

// One byte (0x5A) more on the line before sample N, and no other: read in
// pairs, every later sample is paired the other way.
void SimulatorLineTest::addsOneStrayByte_data() {
  QTest::addColumn<int>("after");
  QTest::newRow("after three samples") << 3;
  // A count of 0 is valid: no sample of 700 comes first, and the expected list begins with 0x5A02.
  QTest::newRow("before the first") << 0;
}

void SimulatorLineTest::addsOneStrayByte() {
  QFETCH(int, after);
  SimProcess sim;
  QVERIFY(sim.Start({"--value", "700", "--rate", "1000", "--stray-byte-after", QString::number(after)}));
  FarEnd line(sim.FarEndPath());
  QVERIFY(line.IsOpen());
  // 700 is 0x02 0xBC: 0x5A 0x02, then 0xBC 0x02 for good.
  std::vector<std::uint16_t> expected(std::size_t(after), 700);
  expected.push_back(0x5A02);
  // Forty further samples show that the shift lasts. A second stray byte among them would put the
  // pairs back in step, and 700 would turn up again.
  expected.resize(expected.size() + 40, 0xBC02);
  QCOMPARE(line.ReadSamples(expected.size(), 10000), expected);
  QCOMPARE(sim.StopWith(SIGTERM), 0);
}

// The complaint is only part of the expected message, so a row can leave out what stands before or
// after it.
void SimulatorLineTest::rejectsBadCommandLines_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("complaint");
  QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'";
  QTest::newRow("unknown shape") << QStringList{"--wave", "square"} << "--wave: 'square'";
  QTest::newRow("rate zero") << QStringList{"--rate", "0"} << "--rate: '0'";
  QTest::newRow("rate not a number") << QStringList{"--rate", "fast"} << "--rate: 'fast'";
  QTest::newRow("max above 16 bits") << QStringList{"--max", "65536"} << "--max: '65536'";
  QTest::newRow("min above max") << QStringList{"--min", "600", "--max", "500"} << "--min 600 is above --max 500";
  QTest::newRow("negative value") << QStringList{"--value", "-1"} << "--value: '-1'";
  QTest::newRow("value with a shape") << QStringList{"--wave", "sine", "--value", "5"} << "--value goes with --wave constant";
  QTest::newRow("period zero") << QStringList{"--period", "0"} << "--period: '0'";
  // A sine of two samples per cycle is a constant, one of three a saw.
  QTest::newRow("half a sample per cycle") << QStringList{"--rate", "1", "--period", "0.5"} << "makes 0.5 samples per cycle; sine, triangle and ramp need at least 4";
  // 30 samples/s for 0.1 s is 3 samples, one below the least that a shape needs.
  QTest::newRow("three samples per cycle") << QStringList{"--wave", "ramp", "--rate", "30", "--period", "0.1"} << "makes 3 samples per cycle";
  // No --wave is given here: --value alone already selects the constant, and the message names it.
  QTest::newRow("min with a constant") << QStringList{"--value", "5", "--min", "3"} << "--min does not go with --wave constant";
  QTest::newRow("max with a constant") << QStringList{"--wave", "constant", "--max", "9"} << "--max does not go with --wave constant";
  QTest::newRow("period with a constant") << QStringList{"--value", "5", "--period", "1"} << "--period does not go with --wave constant";
  QTest::newRow("period with typed values") << QStringList{"--wave", "stdin", "--period", "1"} << "--period does not go with --wave stdin";
  QTest::newRow("missing value") << QStringList{"--rate"} << "Missing value after '--rate'";
  QTest::newRow("stray argument") << QStringList{"sine"} << "unexpected argument 'sine'";
  QTest::newRow("link where no link can be") << QStringList{"--link", "/nonexistent/dir/COM15"} << "--link: cannot make /nonexistent/dir/COM15";
  QTest::newRow("stray byte after no count") << QStringList{"--stray-byte-after", "soon"} << "--stray-byte-after: 'soon'";
}

void SimulatorLineTest::rejectsBadCommandLines() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, complaint);
  // A plain QProcess, because Start of SimProcess would wait for a path that must not come.
  QProcess sim;
  sim.start(PELK_VORNA_SIM, arguments);
  // A simulator that accepted the arguments would go on playing, and this wait would fail after 10
  // s.
  QVERIFY(sim.waitForFinished(10000));
  QVERIFY(sim.exitCode() != 0);
  const QString errors = sim.readAllStandardError();
  QVERIFY2(errors.contains(complaint), qPrintable(errors));
  QVERIFY(sim.readAllStandardOutput().isEmpty());  // no line was offered
}

// Both help options print and end; --help-all adds Qt's own options.
void SimulatorLineTest::explainsItsOptions_data() {
  QTest::addColumn<QString>("option");
  QTest::addColumn<QString>("qtOption");
  QTest::newRow("help") << "--help" << "";
  QTest::newRow("help-all") << "--help-all" << "--qmljsdebugger";
}

void SimulatorLineTest::explainsItsOptions() {
  QFETCH(QString, option);
  QFETCH(QString, qtOption);
  QProcess sim;
  sim.start(PELK_VORNA_SIM, {option});
  const bool ended = sim.waitForFinished(10000);
  // Killed before the check, because a failing QVERIFY2 leaves the function at once.
  if (!ended) sim.kill();
  QVERIFY2(ended, "still running: it plays the device instead of explaining");
  QCOMPARE(sim.exitCode(), 0);
  const QString help = sim.readAllStandardOutput();
  // Both rows must list all of these, --help-all among them, so that plain help leads to the
  // longer one.
  for (const char* name : {"--wave", "--rate", "--min", "--max", "--value", "--period", "--link",
                           "--stray-byte-after", "--help-all"})
    QVERIFY2(help.contains(name), name);
  QVERIFY(help.contains("PELK_VORNA_COM15"));
  // A path at the start would mean that a line was offered, as in a normal run.
  QVERIFY(!help.startsWith("/dev/"));
  if (!qtOption.isEmpty()) QVERIFY2(help.contains(qtOption), qPrintable(help));
}

// The line on standard error that says what is being played, and a warning
// where a cycle of whole samples cannot last the period asked for.
void SimulatorLineTest::describesWhatItPlays_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("description");
  // Only rate and period are given, so this row also fixes the defaults: a sine from 0 to 1023. It
  // checks the singular "sample/s" too.
  QTest::newRow("one sample a second") << QStringList{"--rate", "1", "--period", "8"} << "sine 0..1023, 8 samples per cycle at 1 sample/s on";
  QTest::newRow("a constant") << QStringList{"--value", "7"} << "constant 7 at 100 samples/s on";
  QTest::newRow("a stray byte") << QStringList{"--value", "7", "--stray-byte-after", "50"} << "constant 7 at 100 samples/s, a stray byte after 50 samples on";
  // 2.5 s at 3 samples/s would be 7.5 samples; rounded to 8, the cycle lasts 8 / 3 = 2.667 s.
  QTest::newRow("period rounded to whole samples") << QStringList{"--wave", "triangle", "--rate", "3", "--period", "2.5"} << "--period 2.5 at --rate 3 makes 8 whole samples per cycle: a cycle lasts 2.667 s";
}

void SimulatorLineTest::describesWhatItPlays() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, description);
  SimProcess sim;
  QVERIFY(sim.Start(arguments));
  QString errors;
  // Each read takes away what it returns, so the pieces are added up over the retries; text that
  // arrives in two parts is still found. The description has to be there by the time "Ctrl+C ends"
  // is.
  QTRY_VERIFY_WITH_TIMEOUT((errors += sim.Process().readAllStandardError()).contains("Ctrl+C ends"), 10000);
  QVERIFY2(errors.contains(description), qPrintable(errors));
  QCOMPARE(sim.StopWith(SIGTERM), 0);
}

// Runs without a display, but still with the application object that the event loop behind qWait
// and QProcess needs.
QTEST_GUILESS_MAIN(SimulatorLineTest)
#include "simulator_line_test.moc"
