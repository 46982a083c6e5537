/*
 * Starts the server's programs as child processes in a temporary folder, waits until they answer,
 * and later questions them by running pactl and pw-profiler and reading their text output.
 * Construction does the whole start and reports failure only through ready_, so a test checks
 * Ready() before anything else. The processes are kept in the order they were started: the first
 * is the server itself, and the destructor stops them from the last to the first.
 */
#include "sound_server.h"

#include "pipewire_setup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Applies to each start and each wait on its own, so PipeWire's three starts and two waits
// together may take longer.
constexpr int kStartTimeoutMs = 15000;
constexpr int kGraphRate = 48000;  // PipeWire's default clock rate, which the tests keep

// Success means that pactl started, ended by itself within 5 seconds and returned 0. The output is
// handed back in either case, so callers look at `succeeded` before they trust it.
QString RunPactl(const QString& address, const QStringList& arguments, bool* succeeded) {
  QProcess pactl;
  pactl.start("pactl", QStringList{"-s", address} + arguments);
  const bool finished = pactl.waitForFinished(5000);
  *succeeded = finished && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
  return QString::fromLocal8Bit(pactl.readAllStandardOutput());
}

}  // namespace

SoundServerKind ChosenSoundServer() {
  // The match is exact; an unset variable reads as an empty string and so gives PulseAudio.
  return qEnvironmentVariable("PELK_TEST_SOUND_SERVER") == "pipewire" ? SoundServerKind::PipeWire
                                                                      : SoundServerKind::PulseAudio;
}

NullSinkServer::NullSinkServer() : NullSinkServer(ChosenSoundServer()) {}

NullSinkServer::NullSinkServer(SoundServerKind kind) : kind_(kind) {
  if (kind_ == SoundServerKind::PipeWire)
    StartPipeWire();
  else
    StartPulseAudio();
}

// The processes are stopped here, before the members are destroyed, so that the temporary folder
// is removed only after that.
NullSinkServer::~NullSinkServer() {
  // Clients of the graph first, the graph last.
  for (auto process = processes_.rbegin(); process != processes_.rend(); ++process)
    StopProcess(**process);
}

void StopProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

// Output to stderr goes to a file named after the program, where Log() finds it by its ".log"
// ending.
bool NullSinkServer::Start(const QString& program, const QStringList& arguments) {
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(ToolEnvironment());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(dir_.filePath(program + ".log"));
  // The server goes with the test process, even when the test aborts or is
  // killed before this fixture can stop it.
  const pid_t testProcess = ::getpid();
  // Runs in the child between fork and exec, where only simple system calls are allowed; the
  // parent's id is therefore taken beforehand. Linux sends the death signal when the thread that
  // forked ends, so the fixture belongs on a thread that lives as long as the server is needed.
  process->setChildProcessModifier([testProcess] {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != testProcess) ::_exit(1);  // the test went before the line above
  });
  process->start(program, arguments);
  const bool started = process->waitForStarted(kStartTimeoutMs);
  // Kept even when the start failed, so that its place in the list and its clean-up do not depend
  // on the outcome.
  processes_.push_back(std::move(process));
  return started;
}

// The condition is tried at once and then about every 50 ms. The deadline is checked only between
// tries, so a pactl call under way can carry the wait a little past it.
bool NullSinkServer::WaitUntil(const std::function<bool()>& condition) const {
  QDeadlineTimer deadline(kStartTimeoutMs);
  while (!deadline.hasExpired()) {
    for (const auto& process : processes_)
      if (process->state() != QProcess::Running) return false;
    if (condition()) return true;
    QThread::msleep(50);
  }
  return false;
}

void NullSinkServer::StartPulseAudio() {
  // No configuration files (-n): only the modules named here.
  ready_ = Start("pulseaudio", {"--daemonize=no", "-n", "--use-pid-file=no", "--exit-idle-time=-1",
                                "--log-target=stderr",
                                QString("--load=module-null-sink sink_name=") + kTestSinkName,
                                "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                                    dir_.filePath("native")}) &&
           WaitUntil([this] { return Answers(); });
}

// The graph first, whose socket the session manager and the PulseAudio
// server connect to; ready once the session manager has made the null sink
// the default one, where new streams go.
void NullSinkServer::StartPipeWire() {
  // The drop-ins must be there before the first process reads its configuration; if they cannot be
  // written, nothing is started and ready_ stays false.
  if (!WritePipeWireDropIns(dir_.filePath("config"))) return;
  ready_ = Start("pipewire", {}) &&
           WaitUntil([this] { return QFile::exists(dir_.filePath("pipewire-0")); }) &&
           Start("wireplumber", {}) && Start("pipewire-pulse", {}) &&
           WaitUntil([this] { return Answers() && SinkIsDefault(); });
}

// Both paths are relative to the private folder: "native" is the socket StartPulseAudio() asks
// for, "pulse/native" the one pipewire-pulse makes under its XDG_RUNTIME_DIR.
QString NullSinkServer::Address() const {
  return "unix:" + dir_.filePath(kind_ == SoundServerKind::PipeWire ? "pulse/native" : "native");
}

// 0 when no process was ever added, as when the PipeWire drop-ins could not be written.
qint64 NullSinkServer::ProcessId() const {
  return processes_.empty() ? 0 : processes_.front()->processId();
}

QList<qint64> NullSinkServer::ProcessIds() const {
  QList<qint64> ids;
  for (const auto& process : processes_) ids << process->processId();
  return ids;
}

QProcessEnvironment NullSinkServer::ToolEnvironment() const {
  return PrivateServerEnvironment(dir_.path());
}

QString NullSinkServer::Log() const {
  QString log;
  // Only the folder itself is searched, not those below it, so a profiler.log is not mixed in.
  for (const QString& name : QDir(dir_.path()).entryList({"*.log"}, QDir::Files)) {
    QFile file(dir_.filePath(name));
    if (file.open(QIODevice::ReadOnly)) log += name + ":\n" + QString::fromLocal8Bit(file.readAll());
  }
  return log;
}

bool NullSinkServer::Answers() const {
  bool succeeded = false;
  RunPactl(Address(), {"info"}, &succeeded);
  return succeeded;
}

bool NullSinkServer::SinkIsDefault() const {
  bool succeeded = false;
  // pactl ends the name with a newline, which would make the comparison fail.
  const QString sink = RunPactl(Address(), {"get-default-sink"}, &succeeded).trimmed();
  return succeeded && sink == kTestSinkName;
}

int NullSinkServer::StreamsPlaying() const {
  bool succeeded = false;
  const QString listing = RunPactl(Address(), {"list", "short", "sink-inputs"}, &succeeded);
  // pactl prints one line per stream; skipping empty parts drops the piece after the last newline,
  // so two lines count as 2 and no output as 0. -1 tells a failed query from a silent server.
  return succeeded ? int(listing.split('\n', Qt::SkipEmptyParts).size()) : -1;
}

std::optional<double> NullSinkServer::StreamVolumeDb() const {
  bool succeeded = false;
  const QString listing = RunPactl(Address(), {"list", "sink-inputs"}, &succeeded);
  // "Volume: front-left: 34937 /  53% / -16.41 dB,   front-right: ..."
  static const QRegularExpression volume(R"(\n\s*Volume:[^/]*/[^/]*/\s*(-inf|-?[0-9.]+) dB)");
  // In the line shown above, the two slash-ended parts pass over the raw value and the percentage,
  // and the capture is "-16.41". Only the first match is used, hence the first stream and its
  // first channel.
  const QRegularExpressionMatch match = volume.match(listing);
  if (!succeeded || !match.hasMatch()) return std::nullopt;
  return match.captured(1) == "-inf" ? -INFINITY : match.captured(1).toDouble();
}

// pw-profiler logs one line per cycle of the graph's driver, its fourth
// column the cycle's length in microseconds.
std::optional<int> NullSinkServer::LongestQuantumFrames(int ms) const {
  if (kind_ != SoundServerKind::PipeWire) return std::nullopt;
  // pw-profiler writes its log into its working directory, so each call gets a folder of its own,
  // removed on return.
  QTemporaryDir folder(dir_.filePath("profile-XXXXXX"));
  QProcess profiler;
  profiler.setProcessEnvironment(ToolEnvironment());
  profiler.setWorkingDirectory(folder.path());
  profiler.start("pw-profiler", {});
  if (!profiler.waitForStarted(5000)) return std::nullopt;
  QTest::qWait(ms);  // the program under test plays on meanwhile
  // The log is read only after the profiler has been stopped.
  StopProcess(profiler);
  QFile log(folder.filePath("profiler.log"));
  if (!log.open(QIODevice::ReadOnly)) return std::nullopt;
  std::optional<int> longest;
  for (const QByteArray& line : log.readAll().split('\n')) {
    const QList<QByteArray> columns = line.split('\t');
    if (columns.size() < 4) continue;
    // Rounded, because whole microseconds lose a fraction: 1024 frames last 21333 µs, which gives
    // 1023.98 and so 1024 again.
    const int frames = int(std::lround(columns[3].toDouble() * kGraphRate / 1e6));
    // Text that is no number converts to 0 and is passed over here, so a log without usable cycles
    // leaves the result empty.
    if (frames > 0) longest = std::max(longest.value_or(0), frames);
  }
  return longest;
}
