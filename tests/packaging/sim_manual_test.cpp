// The simulator's manual page against its --help: every option with the same
// words, no option the program lacks, the same description and version, and
// a page that groff renders without a warning.

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

struct HelpOption {
  QString names;        // as the page shows them: "-w, --wave shape"
  QString description;  // whitespace collapsed
};

QString Run(const QString& program, const QStringList& arguments, QString* errors = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
  if (errors) *errors = process.readAllStandardError();
  return process.readAllStandardOutput();
}

// QCommandLineParser's layout: a line of names and the start of the
// description, then description lines indented further.
QList<HelpOption> OptionsOf(const QString& help) {
  static const QRegularExpression optionLine(R"(^  (-\S.*?)\s{2,}(\S.*)$)");
  static const QRegularExpression continuation(R"(^\s{4,}(\S.*)$)");
  QList<HelpOption> options;
  const QString listed = help.section("Options:\n", 1);
  for (const QString& line : listed.split('\n')) {
    if (const auto match = optionLine.match(line); match.hasMatch()) {
      options.append({match.captured(1).remove('<').remove('>'), match.captured(2)});
    } else if (const auto more = continuation.match(line); more.hasMatch() && !options.isEmpty()) {
      options.last().description += ' ' + more.captured(1);
    }
  }
  return options;
}

QString Simplified(const QString& text) { return text.simplified(); }

QSet<QString> LongOptionsIn(const QString& text) {
  static const QRegularExpression longOption(R"((?<![\w-])--[a-z][a-z-]*)");
  QSet<QString> names;
  for (const auto& match : longOption.globalMatch(text)) names.insert(match.captured());
  return names;
}

}  // namespace

class SimManualTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void listsEveryOptionOfHelp_data();
  void listsEveryOptionOfHelp();
  void namesNoOptionHelpLacks();
  void sharesDescriptionAndVersion();

 private:
  QString help_;
  QString page_;  // rendered as plain text, whitespace collapsed
  QString source_;
};

void SimManualTest::initTestCase() {
  help_ = Run(PELK_VORNA_SIM, {"--help"});
  QVERIFY(!help_.isEmpty());
  QFile source(SIM_MANUAL_PAGE);
  QVERIFY(source.open(QIODevice::ReadOnly));
  source_ = source.readAll();
  // Plain ASCII without overstriking, one line per paragraph, every warning on.
  QString warnings;
  page_ = Simplified(Run("groff", {"-man", "-Tascii", "-P-cbou", "-rLL=2000n", "-ww", SIM_MANUAL_PAGE},
                         &warnings));
  QVERIFY2(!page_.isEmpty(), "groff did not render the page (tools/setup.sh test installs groff-base)");
  QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
}

void SimManualTest::listsEveryOptionOfHelp_data() {
  QTest::addColumn<QString>("names");
  QTest::addColumn<QString>("description");
  const QList<HelpOption> options = OptionsOf(help_);
  QVERIFY(options.size() >= 10);  // help, help-all, version and the seven of the simulator
  for (const HelpOption& option : options)
    QTest::newRow(qPrintable(option.names)) << option.names << Simplified(option.description);
}

void SimManualTest::listsEveryOptionOfHelp() {
  QFETCH(QString, names);
  QFETCH(QString, description);
  QVERIFY2(page_.contains(names + ' ' + description),
           qPrintable(QString("the page lacks \"%1\" followed by \"%2\"").arg(names, description)));
}

void SimManualTest::namesNoOptionHelpLacks() {
  const QSet<QString> inHelp = LongOptionsIn(help_);
  QVERIFY(inHelp.contains("--wave"));
  for (const QString& name : LongOptionsIn(page_))
    QVERIFY2(inHelp.contains(name), qPrintable(name + " is on the page but not in --help"));
}

void SimManualTest::sharesDescriptionAndVersion() {
  const QString description = help_.section('\n', 1).section("\nOptions:", 0, 0);
  QVERIFY(description.contains("pseudo-terminal"));
  QVERIFY2(page_.contains(Simplified(description)), qPrintable(description));
  const QString version = Run(PELK_VORNA_SIM, {"--version"}).trimmed().section(' ', 1);
  QVERIFY(!version.isEmpty());
  QVERIFY2(source_.contains(QString("\"pelk-vorna %1\"").arg(version)), qPrintable(version));
}

QTEST_GUILESS_MAIN(SimManualTest)
#include "sim_manual_test.moc"
