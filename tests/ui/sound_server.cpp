#include "sound_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <cmath>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kStartTimeoutMs = 15000;

QString RunPactl(const QString& address, const QStringList& arguments, bool* succeeded) {
  QProcess pactl;
  pactl.start("pactl", QStringList{"-s", address} + arguments);
  const bool finished = pactl.waitForFinished(5000);
  *succeeded = finished && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
  return QString::fromLocal8Bit(pactl.readAllStandardOutput());
}

}  // namespace

NullSinkServer::NullSinkServer() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", dir_.path());
  environment.insert("XDG_RUNTIME_DIR", dir_.path());
  environment.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
  server_.setProcessEnvironment(environment);
  server_.setStandardOutputFile(QProcess::nullDevice());
  server_.setStandardErrorFile(dir_.filePath("server.log"));
  // The server goes with the test process, even when the test aborts or is
  // killed before this fixture can stop it.
  const pid_t testProcess = ::getpid();
  server_.setChildProcessModifier([testProcess] {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != testProcess) ::_exit(1);  // the test went before the line above
  });
  // No configuration files (-n): only the modules named here.
  server_.start("pulseaudio", {"--daemonize=no", "-n", "--use-pid-file=no", "--exit-idle-time=-1",
                               "--log-target=stderr",
                               "--load=module-null-sink sink_name=pelk_test_sink",
                               "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                                   dir_.filePath("native")});
  if (!server_.waitForStarted(kStartTimeoutMs)) return;
  QDeadlineTimer deadline(kStartTimeoutMs);
  while (!deadline.hasExpired() && server_.state() == QProcess::Running) {
    if (Answers()) {
      ready_ = true;
      return;
    }
    QThread::msleep(50);
  }
}

NullSinkServer::~NullSinkServer() { StopProcess(server_); }

void StopProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

QString NullSinkServer::Log() const {
  QFile log(dir_.filePath("server.log"));
  return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

bool NullSinkServer::Answers() const {
  bool succeeded = false;
  RunPactl(Address(), {"info"}, &succeeded);
  return succeeded;
}

int NullSinkServer::StreamsPlaying() const {
  bool succeeded = false;
  const QString listing = RunPactl(Address(), {"list", "short", "sink-inputs"}, &succeeded);
  return succeeded ? int(listing.split('\n', Qt::SkipEmptyParts).size()) : -1;
}

std::optional<double> NullSinkServer::StreamVolumeDb() const {
  bool succeeded = false;
  const QString listing = RunPactl(Address(), {"list", "sink-inputs"}, &succeeded);
  // "Volume: front-left: 34937 /  53% / -16.41 dB,   front-right: ..."
  static const QRegularExpression volume(R"(\n\s*Volume:[^/]*/[^/]*/\s*(-inf|-?[0-9.]+) dB)");
  const QRegularExpressionMatch match = volume.match(listing);
  if (!succeeded || !match.hasMatch()) return std::nullopt;
  return match.captured(1) == "-inf" ? -INFINITY : match.captured(1).toDouble();
}
