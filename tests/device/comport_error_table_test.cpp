// The tables of error numbers in the README and the manual page hold: each
// row's message and number is what the port raises in the situation the row
// names, made here for real (a missing file, a pseudo-terminal with no
// permission or held by another opener, a plain file, a write with no port
// open, a line whose output is stopped), and every situation made here has
// its row on each page.

#include "comport.h"
#include "link_fixture.h"
#include "port_settings.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One row of the table: the box's fixed text and the error number after it.
using Row = std::pair<QString, int>;

QString TextOf(const char* path) {
  QFile page(path);
  return page.open(QIODevice::ReadOnly) ? QString::fromUtf8(page.readAll()) : QString();
}

// The README's rows are "| message | N | when | what to do |"; the heading
// and the rule have no number in their second cell. (Plain splitting:
// valgrind cannot follow the regular expressions' compiled code.)
QList<Row> ReadmeRows() {
  const QString text = TextOf(README_PAGE);
  const qsizetype start = text.indexOf("### Error numbers");
  QList<Row> rows;
  for (const QString& line : text.mid(start, text.indexOf("\n## ", start) - start).split('\n')) {
    const QStringList cells = line.split(" | ");
    bool numbered = false;
    const int code = cells.size() >= 4 && line.startsWith("| ") ? cells[1].toInt(&numbered) : 0;
    if (numbered) rows.append({cells[0].mid(2), code});
  }
  return rows;
}

// The manual page's are ".B N" followed by a line that begins with the
// quoted message, under DIAGNOSTICS.
QList<Row> ManualRows() {
  const QString text = TextOf(PROGRAM_MANUAL_PAGE);
  const qsizetype start = text.indexOf(".SH DIAGNOSTICS");
  const QStringList lines = text.mid(start, text.indexOf("\n.SH ", start + 1) - start).split('\n');
  QList<Row> rows;
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    bool numbered = false;
    const int code = lines[i].startsWith(".B ") ? lines[i].mid(3).toInt(&numbered) : 0;
    const QString& next = lines[i + 1];
    if (numbered && next.startsWith('"')) rows.append({next.mid(1, next.indexOf('"', 1) - 1), code});
  }
  return rows;
}

const std::pair<const char*, QList<Row> (*)()> kPages[] = {{"README", ReadmeRows}, {"manual", ManualRows}};

// A port on the fixed name, mapped to `path`, opened.
LinkOutcome OpenOn(const QString& path) {
  MapPortTo(PortSettings::kPortName, path);
  return OutcomeOf([] { FixedNamePort()->Open(); });
}

// A privileged opener passes any permission: the open of a pseudo-terminal
// that no one may read or write is then made by the user nobody, through
// the second-opener probe.
LinkOutcome OpenWithoutPermission() {
  PseudoTerminal terminal;
  const QByteArray path = QFile::encodeName(terminal.SlavePath());
  if (::chmod(path.constData(), 0) != 0) return {"the terminal's permissions stay", -1};
  if (::geteuid() != 0) return OpenOn(terminal.SlavePath());
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return {"there is no user nobody", -1};
  QProcess probe;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("PELK_VORNA_" + QString(PortSettings::kPortName), terminal.SlavePath());
  probe.setProcessEnvironment(environment);
  probe.start("setpriv", {QString("--reuid=%1").arg(nobody->pw_uid), QString("--regid=%1").arg(nobody->pw_gid),
                          "--clear-groups", "--", PORT_OPEN_PROBE});
  probe.closeWriteChannel();
  if (!probe.waitForFinished(30'000)) return {"the probe did not finish", -1};
  return {QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed(), probe.exitCode()};
}

LinkOutcome OpenWhileHeld() {
  PseudoTerminal terminal;
  MapPortTo(PortSettings::kPortName, terminal.SlavePath());
  auto holder = FixedNamePort();
  if (const LinkOutcome held = OutcomeOf([&] { holder->Open(); }); held.code != 0) return held;
  return OutcomeOf([] { FixedNamePort()->Open(); });
}

LinkOutcome OpenPlainFile(const QTemporaryDir& dir) {
  QFile file(dir.filePath("COM15"));
  if (!file.open(QIODevice::WriteOnly)) return {"no plain file", -1};
  file.close();
  return OpenOn(file.fileName());
}

LinkOutcome WriteWithNoPortOpen() {
  return OutcomeOf([] { FixedNamePort()->WriteStr("1"); });
}

LinkOutcome WriteOnStoppedLine() {
  PseudoTerminal terminal;
  MapPortTo(PortSettings::kPortName, terminal.SlavePath());
  ProgramSide side(terminal.SlavePath());  // before the port's exclusive open
  auto port = FixedNamePort();
  port->Open();
  ::tcflow(side.Fd(), TCOOFF);  // as by flow control: the kernel takes no byte
  const LinkOutcome outcome = OutcomeOf([&] { port->WriteStr("1"); });
  ::tcflow(side.Fd(), TCOON);
  return outcome;
}

// Each situation by the row that names it.
std::map<Row, std::function<LinkOutcome(const QTemporaryDir&)>> Situations() {
  const QString open = ComPortMessages::kOpenFailed, write = ComPortMessages::kWriteFailed;
  return {
      {{open, ENOENT}, [](const QTemporaryDir& dir) { return OpenOn(dir.filePath("COM15")); }},
      {{open, EACCES}, [](const QTemporaryDir&) { return OpenWithoutPermission(); }},
      {{open, EBUSY}, [](const QTemporaryDir&) { return OpenWhileHeld(); }},
      {{open, ENOTTY}, OpenPlainFile},
      {{write, EBADF}, [](const QTemporaryDir&) { return WriteWithNoPortOpen(); }},
      {{write, ETIMEDOUT}, [](const QTemporaryDir&) { return WriteOnStoppedLine(); }},
  };
}

}  // namespace

class ComPortErrorTableTest : public QObject {
  Q_OBJECT

 private slots:
  void rowHolds_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    for (const auto& [page, rows] : kPages)
      for (const auto& [message, code] : rows())
        QTest::newRow(qPrintable(QString("%1: %2 %3").arg(page, message).arg(code))) << message << code;
  }

  void rowHolds() {
    QFETCH(QString, message);
    QFETCH(int, code);
    const auto situations = Situations();
    const auto situation = situations.find({message, code});
    QVERIFY2(situation != situations.end(), "no situation of the program raises this row's error");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const LinkOutcome outcome = situation->second(dir);
    QCOMPARE(outcome.message, QString("%1 (win error code: %2)").arg(message).arg(code));
    QCOMPARE(outcome.code, code);
  }

  void everySituationHasItsRow_data() {
    QTest::addColumn<QList<Row>>("rows");
    for (const auto& [page, rows] : kPages) QTest::newRow(page) << rows();
  }

  void everySituationHasItsRow() {
    QFETCH(QList<Row>, rows);
    QVERIFY2(!rows.isEmpty(), "the page's table of error numbers was not found");
    for (const auto& [row, situation] : Situations())
      QVERIFY2(rows.contains(row), qPrintable(QString("no row for %1, %2").arg(row.first).arg(row.second)));
  }
};

QTEST_GUILESS_MAIN(ComPortErrorTableTest)
#include "comport_error_table_test.moc"
