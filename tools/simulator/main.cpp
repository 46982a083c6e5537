// pelk-vorna-sim: plays the measuring device on a pseudo-terminal, for trying
// and testing the program without the hardware.

#include "command_monitor.h"
#include "far_end_link.h"
#include "pty_line.h"
#include "sample_stream.h"
#include "sim_options.h"
#include "stdin_values.h"
#include "stop_signals.h"
#include "waveform.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// Longest wait, once typed values run out, for the program to read the last
// ones: it ends as soon as they are taken, but a busy machine can keep the
// reader from them for seconds.
constexpr int kDrainTimeoutMs = 10000;

QString Describe(const SimOptions& options) {
  QString what;
  const WaveSettings& wave = options.wave;
  if (options.fromStdin) {
    what = "values from standard input";
  } else if (wave.shape == Shape::Constant) {
    what = QString("constant %1").arg(wave.constant);
  } else {
    const char* names[] = {"sine", "triangle", "ramp"};
    what = QString("%1 %2..%3, %4 samples per cycle")
               .arg(names[int(wave.shape)]).arg(wave.low).arg(wave.high).arg(wave.cycleSamples);
  }
  what = QString("%1 at %2 %3/s").arg(what).arg(options.rate).arg(options.rate == 1 ? "sample" : "samples");
  if (options.strayByteAfter)
    what += QString(", a stray byte after %1 %2").arg(*options.strayByteAfter)
                .arg(*options.strayByteAfter == 1 ? "sample" : "samples");
  return what;
}

SampleStream::Source WaveSource(const WaveSettings& settings) {
  return [wave = Waveform(settings), index = std::uint64_t{0}](std::uint16_t& raw) mutable {
    raw = wave.At(index++);
    return true;
  };
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("pelk-vorna-sim");
  QCoreApplication::setApplicationVersion(PELK_VORNA_VERSION);
  SimOptions options;
  if (const auto exitCode = ParseOptions(QCoreApplication::arguments(), options)) return *exitCode;
  std::signal(SIGPIPE, SIG_IGN);  // a closed standard output must not end the line
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::Received, &app, &QCoreApplication::quit);

  PtyLine line;
  FarEndLink link;
  QString error;
  if (!line.Open(&error) ||
      (!options.linkPath.isEmpty() && !link.Make(options.linkPath, line.FarEndPath(), &error))) {
    std::fprintf(stderr, "pelk-vorna-sim: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("%s\n", qPrintable(line.FarEndPath()));
  std::fflush(stdout);

  CommandMonitor commands(line.NearEnd());
  std::unique_ptr<StdinValues> typed;
  if (options.fromStdin) typed = std::make_unique<StdinValues>();
  SampleStream stream(line.NearEnd(), options.rate,
                      typed ? [&typed](std::uint16_t& raw) { return typed->Take(raw); }
                            : WaveSource(options.wave));
  QObject::connect(&stream, &SampleStream::Failed, &app, [](const QString& message) {
    std::fprintf(stderr, "pelk-vorna-sim: %s\n", qPrintable(message));
    QCoreApplication::exit(1);
  });
  QObject::connect(&stream, &SampleStream::RanDry, &app, [&] {
    if (!typed || !typed->Exhausted()) return;
    line.WaitUntilTaken(kDrainTimeoutMs);  // let the program read the last values
    QCoreApplication::quit();
  });
  if (options.strayByteAfter) stream.AddStrayByteAfter(*options.strayByteAfter);
  std::fprintf(stderr, "pelk-vorna-sim: %s on %s; Ctrl+C ends\n", qPrintable(Describe(options)),
               qPrintable(line.FarEndPath()));
  stream.Start();
  return app.exec();
}
