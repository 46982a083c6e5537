// pelk-bench-feed: plays the device for programs started from outside.
// Opens one pseudo-terminal per listener, prints the far ends' paths one per
// line, then writes the same sample stream to all of them at a fixed rate,
// one write per sample, until the time is up or it is told to stop. A
// listener that lets its queue fill loses samples, as it would on a real
// line; how many is reported on stderr at the end with what is left queued.

#include "bench_pty.h"
#include "sample_sequence.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

struct Listener {
  std::unique_ptr<BenchPty> pty = std::make_unique<BenchPty>();
  unsigned long long lost = 0;
};

timespec After(timespec start, long long ns) {
  ns += start.tv_nsec;
  start.tv_sec += time_t(ns / 1'000'000'000);
  start.tv_nsec = long(ns % 1'000'000'000);
  return start;
}

void WriteToAll(std::vector<Listener>& listeners, std::uint64_t sequence) {
  const std::uint16_t raw = SampleSequence::RawAt(sequence);
  const unsigned char bytes[2] = {static_cast<unsigned char>(raw >> 8),
                                  static_cast<unsigned char>(raw & 0xFF)};
  for (Listener& listener : listeners) {
    if (::write(listener.pty->MasterFd(), bytes, 2) != 2) ++listener.lost;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription("Streams the bench's samples to pseudo-terminals.");
  parser.addHelpOption();
  const QCommandLineOption count("ptys", "Number of pseudo-terminals.", "n", "1");
  const QCommandLineOption rate("rate", "Samples per second.", "rate", "960");
  const QCommandLineOption seconds("seconds", "Stop after this long (0 = when signalled).",
                                   "seconds", "0");
  parser.addOptions({count, rate, seconds});
  parser.process(app);
  bool countOk = false, rateOk = false, secondsOk = false;
  const int ptys = parser.value(count).toInt(&countOk);
  const double perSecond = parser.value(rate).toDouble(&rateOk);
  const double limit = parser.value(seconds).toDouble(&secondsOk);
  if (!countOk || !rateOk || !secondsOk || ptys < 1 || perSecond <= 0 || limit < 0) {
    std::fprintf(stderr, "--ptys wants a positive count, --rate a positive rate, "
                         "--seconds zero or more\n");
    return 2;
  }

  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  std::vector<Listener> listeners(static_cast<std::size_t>(ptys));
  for (const Listener& listener : listeners) std::printf("%s\n", listener.pty->SlavePath().c_str());
  std::fflush(stdout);

  const auto periodNs = static_cast<long long>(1e9 / perSecond);
  const auto total = static_cast<std::uint64_t>(limit * perSecond);
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  std::uint64_t sequence = 0;
  for (; !stopRequested && (total == 0 || sequence < total); ++sequence) {
    const timespec due = After(start, static_cast<long long>(sequence) * periodNs);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR && !stopRequested) {
    }
    WriteToAll(listeners, sequence);
  }
  for (std::size_t i = 0; i < listeners.size(); ++i)
    std::fprintf(stderr, "%s: sent %llu lost %llu queued %ld\n",
                 listeners[i].pty->SlavePath().c_str(), static_cast<unsigned long long>(sequence),
                 listeners[i].lost, listeners[i].pty->QueuedForProgram());
  return 0;
}
