// The simulator as a process, over its real pseudo-terminal: the stream the
// program would read, the commands it would send, and the command line.

#include "sim_process.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {
// A ramp over the whole raw range: sample n carries n, so any byte lost,
// doubled or split shows up as a break in the count.
QStringList CountingRamp(int rate) {
  return {"--wave", "ramp", "--min", "0", "--max", "65535", "--rate", QString::number(rate),
          "--period", QString::number(65536.0 / rate, 'f', 6)};
}
}  // namespace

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
  void rejectsBadCommandLines_data();
  void rejectsBadCommandLines();
  void explainsItsOptions();
  void describesWhatItPlays_data();
  void describesWhatItPlays();
};

void SimulatorLineTest::streamsEverySampleInOrder_data() {
  QTest::addColumn<int>("rate");
  QTest::addColumn<int>("openAfterMs");
  QTest::addColumn<int>("count");
  QTest::newRow("default rate") << 100 << 0 << 60;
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
  QTest::qWait(openAfterMs);
  QCOMPARE(sim.Process().state(), QProcess::Running);
  FarEnd line(sim.FarEndPath());
  QVERIFY(line.IsOpen());
  const auto samples = line.ReadSamples(std::size_t(count), 60000);
  QCOMPARE(samples.size(), std::size_t(count));
  QCOMPARE(samples.front(), std::uint16_t(0));
  QCOMPARE(BreaksInCount(samples), std::size_t(0));
  QCOMPARE(sim.StopWith(SIGTERM), 0);
}

void SimulatorLineTest::reportsEachCommandByte() {
  SimProcess sim;
  QVERIFY(sim.Start({"--value", "0"}));
  FarEnd line(sim.FarEndPath());
  QVERIFY(line.IsOpen());
  line.Send(QByteArray("12A\0" "1", 5));
  const QStringList expected = {"LED on", "LED off", "unexpected byte 0x41", "unexpected byte 0x00",
                                "LED on"};
  for (const QString& want : expected) QCOMPARE(sim.NextLine(), want);
  QCOMPARE(sim.StopWith(SIGINT), 0);
}

void SimulatorLineTest::sendsTypedValuesOnceThenEnds_data() {
  QTest::addColumn<int>("rate");
  QTest::newRow("fast") << 1000;
  QTest::newRow("slower than the ticks") << 4;
}

void SimulatorLineTest::sendsTypedValuesOnceThenEnds() {
  QFETCH(int, rate);
  SimProcess sim;
  QVERIFY(sim.Start({"--wave", "stdin", "--rate", QString::number(rate)}));
  FarEnd line(sim.FarEndPath());
  QVERIFY(line.IsOpen());
  sim.Process().write("1\n2\n  300 \nbad\n65535\n65536\n7");
  QVERIFY(sim.Process().waitForBytesWritten(5000));
  sim.Process().closeWriteChannel();
  const std::vector<std::uint16_t> expected = {1, 2, 300, 65535, 7};
  QCOMPARE(line.ReadSamples(expected.size(), 10000), expected);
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
  QCOMPARE(QFileInfo(link).symLinkTarget(), sim.FarEndPath());
  FarEnd line(link);
  QVERIFY(line.IsOpen());
  QVERIFY(!line.ReadSamples(2, 10000).empty());
  QCOMPARE(sim.StopWith(signalNumber), 0);
  QVERIFY(!QFileInfo(link).isSymLink());
}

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
  QTest::newRow("three samples per cycle") << QStringList{"--wave", "ramp", "--rate", "30", "--period", "0.1"} << "makes 3 samples per cycle";
  QTest::newRow("min with a constant") << QStringList{"--value", "5", "--min", "3"} << "--min does not go with --wave constant";
  QTest::newRow("max with a constant") << QStringList{"--wave", "constant", "--max", "9"} << "--max does not go with --wave constant";
  QTest::newRow("period with a constant") << QStringList{"--value", "5", "--period", "1"} << "--period does not go with --wave constant";
  QTest::newRow("period with typed values") << QStringList{"--wave", "stdin", "--period", "1"} << "--period does not go with --wave stdin";
  QTest::newRow("missing value") << QStringList{"--rate"} << "Missing value after '--rate'";
  QTest::newRow("stray argument") << QStringList{"sine"} << "unexpected argument 'sine'";
  QTest::newRow("link where no link can be") << QStringList{"--link", "/nonexistent/dir/COM15"} << "--link: cannot make /nonexistent/dir/COM15";
}

void SimulatorLineTest::rejectsBadCommandLines() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, complaint);
  QProcess sim;
  sim.start(PELK_VORNA_SIM, arguments);
  QVERIFY(sim.waitForFinished(10000));
  QVERIFY(sim.exitCode() != 0);
  const QString errors = sim.readAllStandardError();
  QVERIFY2(errors.contains(complaint), qPrintable(errors));
  QVERIFY(sim.readAllStandardOutput().isEmpty());  // no line was offered
}

void SimulatorLineTest::explainsItsOptions() {
  QProcess sim;
  sim.start(PELK_VORNA_SIM, {"--help"});
  QVERIFY(sim.waitForFinished(10000));
  QCOMPARE(sim.exitCode(), 0);
  const QString help = sim.readAllStandardOutput();
  for (const char* option : {"--wave", "--rate", "--min", "--max", "--value", "--period", "--link"})
    QVERIFY2(help.contains(option), option);
  QVERIFY(help.contains("PELK_VORNA_COM15"));
}

// The line on standard error that says what is being played, and a warning
// where a cycle of whole samples cannot last the period asked for.
void SimulatorLineTest::describesWhatItPlays_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("description");
  QTest::newRow("one sample a second") << QStringList{"--rate", "1", "--period", "8"} << "sine 0..1023, 8 samples per cycle at 1 sample/s on";
  QTest::newRow("a constant") << QStringList{"--value", "7"} << "constant 7 at 100 samples/s on";
  QTest::newRow("period rounded to whole samples") << QStringList{"--wave", "triangle", "--rate", "3", "--period", "2.5"} << "--period 2.5 at --rate 3 makes 8 whole samples per cycle: a cycle lasts 2.667 s";
}

void SimulatorLineTest::describesWhatItPlays() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, description);
  SimProcess sim;
  QVERIFY(sim.Start(arguments));
  QString errors;
  QTRY_VERIFY_WITH_TIMEOUT((errors += sim.Process().readAllStandardError()).contains("Ctrl+C ends"), 10000);
  QVERIFY2(errors.contains(description), qPrintable(errors));
  QCOMPARE(sim.StopWith(SIGTERM), 0);
}

QTEST_GUILESS_MAIN(SimulatorLineTest)
#include "simulator_line_test.moc"
