// pelk-bench-soak [--seconds S] [--rate R]: the program's real window on the
// offscreen platform takes samples from a real pseudo-terminal at R samples
// per second (default 960, the line's limit) for S seconds (default 600).
// Prints a progress line a minute and a summary at the end: samples sent and
// taken, the newest shown, resident memory after the warm-up and at the end,
// CPU time, and the longest stall of the event loop. A report, not a test:
// it exits with 1 only when samples went missing or the wrong one is shown.

#include "application.h"
#include "comport.h"
#include "fault_fixture.h"
#include "link_fixture.h"
#include "linked_window.h"
#include "reading.h"
#include "sample_reader.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

constexpr double kWarmUpSeconds = 10;
constexpr double kProgressEverySeconds = 60;
constexpr int kDrainLimitMs = 30000;

struct SoakOptions {
  double seconds = 600;
  double rate = 960;
};

SoakOptions ParseSoakOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.addOptions({{"seconds", "Length of the run.", "S", "600"},
                     {"rate", "Samples per second.", "R", "960"}});
  parser.addHelpOption();
  parser.process(arguments);
  return {parser.value("seconds").toDouble(), parser.value("rate").toDouble()};
}

struct SoakRun {
  explicit SoakRun(const SoakOptions& options)
      : options(options), pour(linked.device, {options.rate, std::uint64_t(options.rate * options.seconds)}) {
    QObject::connect(linked.form->ComPort1, &TComPort::RxChar, [this] { ++notifications; });
  }

  void Progress() {
    std::printf("%6.0f s  sent %10llu  taken %10llu  RSS %6ld KiB  CPU %6.1f s\n", pour.Seconds(),
                static_cast<unsigned long long>(pour.Sent()),
                static_cast<unsigned long long>(linked.form->SamplesTaken()), ResidentKiB(),
                ProcessCpuSeconds() - cpuAtStart);
    std::fflush(stdout);
  }

  bool AllTaken() const {
    const TForm1& form = *linked.form;
    return form.SamplesTaken() == pour.Sent() && form.ComPort1->InputCount() == 0 &&
           !form.findChild<TSampleReader*>()->HasPendingByte();
  }

  bool NewestShown() const {
    const std::uint16_t last = pour.LastValue();
    const TReading newest = DecodeSample(std::uint8_t(last >> 8), std::uint8_t(last));
    return linked.form->Edit1->text() == QString::fromStdString(newest.VoltText) &&
           linked.form->ProgressBar1->value() == BarPositionForLevel(newest.Level);
  }

  bool Summary() const {
    const TForm1& form = *linked.form;
    const bool allTaken = AllTaken();
    const bool newestShown = NewestShown();
    const double cpu = ProcessCpuSeconds() - cpuAtStart;
    std::printf("rate asked            %.0f samples/s for %.0f s\n", options.rate, options.seconds);
    std::printf("samples sent          %llu in %.1f s (%.1f/s)\n", static_cast<unsigned long long>(pour.Sent()),
                pour.Seconds(), double(pour.Sent()) / pour.Seconds());
    std::printf("samples taken         %llu (%s)\n", static_cast<unsigned long long>(form.SamplesTaken()),
                allTaken ? "all, none left waiting" : "NOT ALL");
    std::printf("notifications         %llu\n", static_cast<unsigned long long>(notifications));
    std::printf("newest shown          %s (\"%s\", bar %d)\n", newestShown ? "yes" : "NO",
                qPrintable(form.Edit1->text()), form.ProgressBar1->value());
    std::printf("RSS after %.0f s        %ld KiB\n", kWarmUpSeconds, warmKiB);
    std::printf("RSS at the end        %ld KiB (%+ld KiB)\n", ResidentKiB(), ResidentKiB() - warmKiB);
    const double writer = pour.WriterCpuSeconds();
    std::printf("CPU time, window      %.1f s (%.1f %% of one core)\n", cpu - writer, 100 * (cpu - writer) / pour.Seconds());
    std::printf("CPU time, pour thread %.1f s (the device's side, not the program's)\n", writer);
    std::printf("longest loop stall    %lld ms (gap between 10 ms timer beats)\n",
                static_cast<long long>(heartbeat.LongestGapMs()));
    return allTaken && newestShown;
  }

  SoakOptions options;
  LinkedWindow linked;
  Heartbeat heartbeat;
  double cpuAtStart = ProcessCpuSeconds();
  SamplePour pour;
  std::uint64_t notifications = 0;
  long warmKiB = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  const SoakOptions options = ParseSoakOptions(app.arguments());
  SoakRun run(options);
  run.linked.form->show();

  double nextProgress = kProgressEverySeconds;
  QTimer watch;
  std::optional<QDeadlineTimer> drain;  // once the pour has ended
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (run.warmKiB < 0 && run.pour.Seconds() >= kWarmUpSeconds) run.warmKiB = ResidentKiB();
    if (run.pour.Seconds() >= nextProgress && !run.pour.Finished()) {
      run.Progress();
      nextProgress += kProgressEverySeconds;
    }
    if (!run.pour.Finished()) return;
    if (!drain) drain.emplace(kDrainLimitMs);
    // The display follows at its own pace, so the newest may come a moment later.
    if ((run.AllTaken() && run.NewestShown()) || drain->hasExpired()) app.quit();
  });
  watch.start(100);
  app.exec();
  return run.Summary() ? 0 : 1;
}
