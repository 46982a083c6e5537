/*
 * Runs a target against the paced writer at each requested rate and prints one tab-separated row
 * per rate. Each run builds a new pseudo-terminal, writer, probes and target, then spins an event
 * loop on the calling thread until the writer reports that it has finished. CPU and throughput are
 * taken at that moment; a short drain follows before the totals, backlog and delays are collected.
 * With repeated runs, one complete run is chosen to represent the rate.
 */
#include "path_run.h"

#include "bench_pty.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kProbeIntervalMs = 10;
// Extra loop time after the writer ends, so that the last samples can still be taken and shown.
constexpr int kDrainMs = 50;

// A 10 ms timer on the loop that keeps its worst lateness: how long the
// loop was kept from other work. It costs a little CPU of its own, so it
// runs only where responsiveness is asked about.
class LatenessTimer {
 public:
  LatenessTimer() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kProbeIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick(); });
  }
  void Start() {
    lastNs_ = SteadyNowNs();
    timer_.start();
  }
  double LateMaxMs() const { return double(lateMaxNs_) / 1e6; }

 private:
  // Lateness is measured from the previous tick, so one delay is not carried into later ticks: 13
  // ms between ticks counts as 3 ms late. Early ticks give a negative value, which the maximum,
  // starting at 0, ignores.
  void Tick() {
    const std::int64_t now = SteadyNowNs();
    const std::int64_t late = now - lastNs_ - std::int64_t{kProbeIntervalMs} * 1'000'000;
    lateMaxNs_ = std::max(lateMaxNs_, late);
    lastNs_ = now;
  }

  QTimer timer_;
  std::int64_t lastNs_ = 0;
  std::int64_t lateMaxNs_ = 0;
};

void PrintHeader() {
  std::printf("target\trate\tseconds\tcpu_pct\tui_user_pct\tui_sys_pct\twriter_cpu_pct\twritten_per_s\tconsumed_per_s\t"
              "written\tconsumed\tbacklog_end\tbacklog_peak\ttimer_late_max_ms\twriter_blocked\t"
              "shown_n\tshown_p50_ms\tshown_p99_ms\tshown_max_ms\t"
              "painted_n\tpainted_p50_ms\tpainted_p99_ms\tpainted_max_ms\t"
              "every_n\tevery_p50_ms\tevery_p99_ms\tevery_max_ms\n");
}

// The fields follow the column order of PrintHeader(); a change to one needs the same change in
// the other. Lateness prints as "-" when the timer did not run, to keep it apart from a measured
// 0.
void PrintRow(const char* target, const PathResult& r) {
  char late[32] = "-";
  if (r.timerRan) std::snprintf(late, sizeof late, "%.2f", r.timerLateMaxMs);
  std::printf("%s\t%.0f\t%.2f\t%.3f\t%.3f\t%.3f\t%.3f\t%.0f\t%.0f\t%llu\t%llu\t%ld\t%ld\t%s\t%d\t"
              "%zu\t%.3f\t%.3f\t%.3f\t%zu\t%.3f\t%.3f\t%.3f\t%zu\t%.3f\t%.3f\t%.3f\n",
              target, r.rate, r.seconds, r.cpuPercent, r.uiUserPercent, r.uiSystemPercent,
              r.writerCpuPercent, r.writtenPerSecond,
              r.consumedPerSecond, static_cast<unsigned long long>(r.written),
              static_cast<unsigned long long>(r.consumed), r.backlogEndBytes, r.backlogPeakBytes,
              late, r.writerBlocked ? 1 : 0, r.shown.count, r.shown.p50Ms, r.shown.p99Ms,
              r.shown.maxMs, r.painted.count, r.painted.p50Ms, r.painted.p99Ms, r.painted.maxMs,
              r.paintedEvery.count, r.paintedEvery.p50Ms, r.paintedEvery.p99Ms, r.paintedEvery.maxMs);
  // Makes a finished row visible at once even when the output goes to a pipe or file, while later
  // runs go on.
  std::fflush(stdout);
}

// One bad or negative entry rejects the whole list, while empty parts are skipped. An empty list
// is valid, so an empty --timer-rates turns the lateness timer off.
std::optional<std::vector<double>> ParseRates(const QString& list) {
  std::vector<double> rates;
  for (const QString& text : list.split(',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const double rate = text.toDouble(&ok);
    if (!ok || rate < 0) return std::nullopt;
    rates.push_back(rate);
  }
  return rates;
}

}  // namespace

PathResult RunPath(const TargetFactory& makeTarget, double rate, double seconds, bool withTimer) {
  BenchPty pty;
  // Set before the target is made, so that a target looking up its port there gets this run's
  // pseudo-terminal.
  qputenv("PELK_VORNA_COM15", QByteArray::fromStdString(pty.SlavePath()));
  QEventLoop loop;
  QObject context;
  // The callback runs on the writer's thread, so it only queues the exit to `context`, which
  // belongs to this thread. A queued call also survives being posted before loop.exec() begins,
  // where a direct exit() would have no effect.
  PacedWriter writer(pty, rate, seconds, [&] {
    QMetaObject::invokeMethod(&context, [&] { loop.exit(); }, Qt::QueuedConnection);
  });
  LatencyProbe shown(writer);
  LatencyProbe painted(writer);
  // Declared after the probes and the writer, so it is destroyed before them and the references it
  // is given outlive it.
  const auto target = makeTarget({shown, painted});
  LatenessTimer lateness;

  QCoreApplication::processEvents();  // let the target settle before the clock starts
  if (withTimer) lateness.Start();
  // Samples taken while settling are subtracted later, so the counts cover this run only.
  const std::uint64_t takenAtStart = target->SamplesTaken();
  const CpuTime cpuAtStart = ProcessCpu();
  const CpuTime uiAtStart = ThreadCpu();
  const std::int64_t startNs = SteadyNowNs();
  writer.Start();
  loop.exec();

  PathResult result;
  result.rate = rate;
  result.seconds = double(SteadyNowNs() - startNs) / 1e9;
  const CpuTime cpu = ProcessCpu() - cpuAtStart;
  const CpuTime ui = ThreadCpu() - uiAtStart;
  // Worked out before the drain, so samples taken after the measured time do not raise the rate.
  // The `consumed` total further down does include them.
  result.consumedPerSecond = double(target->SamplesTaken() - takenAtStart) / result.seconds;
  // The writer's CPU time, run time and peak are plain fields, complete only once its thread has
  // ended.
  writer.Join();
  QTimer::singleShot(kDrainMs, &context, [&] { loop.exit(); });
  loop.exec();

  // Totals are exact per thread; the split between user and kernel time is
  // an estimate that is only consistent within one thread.
  result.cpuPercent = 100.0 * (cpu.Total() - writer.Cpu().Total()) / result.seconds;
  // Percent of one core: 0.25 s of CPU time in a 5 s run is 5.
  result.uiUserPercent = 100.0 * ui.user / result.seconds;
  result.uiSystemPercent = 100.0 * ui.system / result.seconds;
  result.writerCpuPercent = 100.0 * writer.Cpu().Total() / result.seconds;
  result.written = writer.Started();
  // Divided by the writer's own run time, not by the time measured around the event loop.
  result.writtenPerSecond = double(result.written) / writer.RunSeconds();
  result.consumed = target->SamplesTaken() - takenAtStart;
  result.backlogEndBytes = pty.QueuedForProgram() + long(target->HeldByProgram());
  result.backlogPeakBytes = writer.PeakQueued();
  result.timerRan = withTimer;
  result.timerLateMaxMs = lateness.LateMaxMs();
  result.writerBlocked = writer.EverBlocked();
  result.shown = shown.ShownAge();
  result.painted = painted.ShownAge();
  result.paintedEvery = painted.EverySample();
  return result;
}

int RunPathBench(const QStringList& arguments, const char* targetName,
                 const TargetFactory& makeTarget) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Measures the reading path fed at fixed rates over a pseudo-terminal.");
  parser.addHelpOption();
  const QCommandLineOption rates("rates", "Samples per second, comma-separated (0 = idle).",
                                 "list", "0,960,10000,100000");
  const QCommandLineOption timerRates(
      "timer-rates", "Rates at which a 10 ms timer measures the loop's lateness.", "list",
      "100000");
  const QCommandLineOption seconds("seconds", "Length of each run.", "seconds", "5");
  const QCommandLineOption repeat("repeat", "Runs per rate; the run with the median CPU is shown.",
                                  "count", "1");
  const QCommandLineOption noHeader("no-header", "Print the rows only.");
  parser.addOptions({rates, timerRates, seconds, repeat, noHeader});
  // Handles --help and unknown options itself by ending the process, so only the values remain to
  // be checked below.
  parser.process(arguments);

  bool ok = false, repeatOk = false;
  const int runs = parser.value(repeat).toInt(&repeatOk);
  const double runSeconds = parser.value(seconds).toDouble(&ok);
  const auto runRates = ParseRates(parser.value(rates));
  const auto timed = ParseRates(parser.value(timerRates));
  if (!ok || runSeconds <= 0 || !repeatOk || runs < 1 || !runRates || !timed) {
    std::fprintf(stderr, "--seconds wants a positive number, --repeat a positive count, --rates "
                         "and --timer-rates comma-separated numbers of samples per second\n");
    return 2;
  }
  if (!parser.isSet(noHeader)) PrintHeader();
  for (const double rate : *runRates) {
    // Exact comparison works because both lists go through the same parser, so equal numbers give
    // equal doubles.
    const bool withTimer = std::find(timed->begin(), timed->end(), rate) != timed->end();
    std::vector<PathResult> results;
    for (int run = 0; run < runs; ++run)
      results.push_back(RunPath(makeTarget, rate, runSeconds, withTimer));
    // Machines are shared and noisy: the middle run stands for the rate.
    std::sort(results.begin(), results.end(), [](const PathResult& a, const PathResult& b) {
      return a.cpuPercent < b.cpuPercent;
    });
    // Three runs pick index 1; four pick index 2, the upper of the middle two. The whole row comes
    // from that run, so its columns belong together.
    PrintRow(targetName, results[results.size() / 2]);
  }
  return 0;
}
