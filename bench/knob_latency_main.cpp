// Knob to ear: how long after the device's reading changes the listener
// hears the new volume, measured from outside the program. The bench plays
// the device on a pseudo-terminal at 960 samples/s (or, with --quiet, one
// sample per step), steps it through sequences of readings at instants
// taken on CLOCK_MONOTONIC, records the sound server's sink, and finds in
// the recording when each gain was heard (knob_analysis.h). A reference
// click written into the same sink at each step shows the method's error.
// With --pipeline it measures a bare GStreamer pipeline instead, the gain
// set directly at each step: the floor.
//
//   pelk-bench-knob --tone FILE          writes the 1 kHz tone it measures with
//   pelk-bench-knob --server ADDR --sink NAME --label L [--quiet]
//        prints "pty PATH", waits for a line on stdin (the program plays FILE),
//        then steps the device
//   pelk-bench-knob --server ADDR --sink NAME --label L --pipeline element|stream --file FILE
//
// Prints one tab-separated line per sequence and one for all:
//   label sequence steps steps-without-click never-heard median p90 max click-median click-min
//   click-max out-of-band-dB

#include "bench_pty.h"
#include "knob_analysis.h"
#include "knob_sound.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr double kToneAmplitude = 0.5 * 32767;
constexpr int kToneSeconds = 120;
constexpr std::int64_t kNsPerMs = 1'000'000;

struct Options {
  std::string server, sink = "knob", label = "program", pipeline, file, tone;
  bool quiet = false;
};

// The bar's position for a raw reading and the gain the knob's scale gives
// it: -ln(1 - position / 100) / ln(100), full from position 99 on.
double GainOfRaw(int raw) {
  const int position = std::clamp((raw * 100 + 511) / 1023, 0, 100);
  if (position >= 99) return 1.0;
  return -std::log(1.0 - position / 100.0) / std::log(100.0);
}

struct Planned {
  int raw;
  int holdMs;
  std::string group;
};

std::vector<Planned> Sequences() {
  std::mt19937 random(17);
  std::uniform_int_distribution<int> hold(250, 450);
  std::vector<Planned> plan;
  for (int pair = 0; pair < 10; ++pair) {
    plan.push_back({0, hold(random), "1023 -> 0"});
    plan.push_back({1023, hold(random), "0 -> 1023"});
  }
  for (int pair = 0; pair < 10; ++pair) {
    plan.push_back({700, hold(random), "300 <-> 700"});
    plan.push_back({300, hold(random), "300 <-> 700"});
  }
  std::uniform_int_distribution<int> raw(60, 1023);
  int last = 300;
  for (int step = 0; step < 20; ++step) {
    int next = raw(random);
    while (std::abs(20 * std::log10(GainOfRaw(next) / GainOfRaw(last))) < 2.0) next = raw(random);
    plan.push_back({next, hold(random), "distinct levels"});
    last = next;
  }
  for (const int spellMs : {1200, 2400, 4200}) {
    plan.push_back({700, hold(random), "spells at 0"});
    plan.push_back({0, spellMs, "spells at 0"});
    for (const int level : {300, 900, 500}) plan.push_back({level, hold(random), "spells at 0"});
  }
  return plan;
}

bool WriteTone(const std::string& path) {
  const std::uint32_t frames = kToneSeconds * kKnobRate, bytes = frames * 2;
  std::ofstream out(path, std::ios::binary);
  auto put32 = [&](std::uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
  auto put16 = [&](std::uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); };
  out.write("RIFF", 4), put32(36 + bytes), out.write("WAVEfmt ", 8), put32(16), put16(1), put16(1);
  put32(kKnobRate), put32(kKnobRate * 2), put16(2), put16(16), out.write("data", 4), put32(bytes);
  for (std::uint32_t frame = 0; frame < frames; ++frame)
    put16(std::uint16_t(std::int16_t(std::lround(
        kToneAmplitude * std::sin(2.0 * M_PI * kToneHz * double(frame) / kKnobRate)))));
  return bool(out);
}

// The device: a reading every 1/960 s, or only when it changes. Each step's
// instant is the moment its first sample goes to the kernel; the reference
// click is asked for at that moment.
class Device {
 public:
  Device(const BenchPty& pty, KnobListener& listener, bool quiet)
      : pty_(pty), listener_(listener), quiet_(quiet) {}
  ~Device() { Stop(); }
  void Start(int raw) {
    value_ = raw;
    written_ = raw;
    WriteOne(raw);
    if (!quiet_) thread_ = std::thread([this] { Run(); });
  }
  // Returns the step's instant.
  std::int64_t Step(int raw) {
    if (quiet_) {
      const std::int64_t at = MonotonicNowNs();
      listener_.Click();
      WriteOne(raw);
      return at;
    }
    {
      const std::lock_guard lock(mutex_);
      stepAt_ = 0;
    }
    value_ = raw;
    while (true) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const std::lock_guard lock(mutex_);
      if (stepAt_ != 0) return stepAt_;
    }
  }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void WriteOne(int raw) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(raw >> 8),
                                    static_cast<unsigned char>(raw & 0xff)};
    while (::write(pty_.MasterFd(), bytes, 2) < 0 && errno == EAGAIN) usleep(100);
  }
  void Run() {
    std::int64_t due = MonotonicNowNs();
    while (running_) {
      due += 1'000'000'000 / 960;
      const timespec when{time_t(due / 1'000'000'000), long(due % 1'000'000'000)};
      while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
      }
      const int raw = value_;
      if (raw != written_) {
        const std::int64_t at = MonotonicNowNs();
        listener_.Click();
        WriteOne(raw);
        written_ = raw;
        const std::lock_guard lock(mutex_);
        stepAt_ = at;
        continue;
      }
      WriteOne(raw);
    }
  }

  const BenchPty& pty_;
  KnobListener& listener_;
  bool quiet_;
  std::atomic<int> value_{0};
  int written_ = 0;
  std::atomic<bool> running_{true};
  std::mutex mutex_;
  std::int64_t stepAt_ = 0;
  std::thread thread_;
};

// The floor: Qt's chain of elements without Qt, the gain set directly on
// the volume element (never exactly 0) or on the sink's stream.
class BarePipeline {
 public:
  BarePipeline(const Options& options, KnobListener& listener)
      : listener_(listener), onSink_(options.pipeline == "stream") {
    gst_init(nullptr, nullptr);
    const std::string description =
        "filesrc location=\"" + options.file +
        "\" ! wavparse ! queue ! audioconvert ! audioresample ! volume name=gain ! pulsesink "
        "name=sink server=\"" + options.server + "\" device=\"" + options.sink + "\"";
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    if (error != nullptr) {
      std::fprintf(stderr, "pipeline: %s\n", error->message);
      g_error_free(error);
    }
    if (pipeline_ != nullptr) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }
  ~BarePipeline() {
    if (pipeline_ == nullptr) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
  bool Running() const { return pipeline_ != nullptr; }
  std::int64_t Step(int raw) {
    const double gain = GainOfRaw(raw);
    const std::int64_t at = MonotonicNowNs();
    listener_.Click();
    GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline_), onSink_ ? "sink" : "gain");
    g_object_set(element, "volume", onSink_ ? gain : std::max(gain, 1e-6), nullptr);
    gst_object_unref(element);
    return at;
  }

 private:
  KnobListener& listener_;
  bool onSink_;
  GstElement* pipeline_ = nullptr;
};

bool WaitForFullSound(const KnobListener& listener) {
  for (int waited = 0; waited < 20000; waited += 10) {
    if (listener.RecentLeftPeak() > 0.8 * kToneAmplitude) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

double Quantile(std::vector<double> values, double rank) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t rankIndex = std::size_t(std::max(1.0, std::ceil(rank * double(values.size()))));
  return values[std::min(values.size(), rankIndex) - 1];
}

// Clicks vary with the tone's phase at the step: their energy is averaged.
double MeanDb(const std::vector<double>& energies) {
  if (energies.empty()) return NAN;
  double sum = 0.0;
  for (const double energy : energies) sum += energy;
  return 10.0 * std::log10(sum / double(energies.size()));
}

void Report(const std::string& label, const std::string& group, const std::vector<KnobStep>& steps,
            const std::vector<StepHeard>& heard) {
  std::vector<double> latency, click, outOfBand;
  int never = 0, count = 0, unclicked = 0;
  for (std::size_t index = 0; index < steps.size(); ++index) {
    if (group != "all" && steps[index].group != group) continue;
    ++count;
    if (heard[index].clicked) click.push_back(heard[index].clickMs);
    else ++unclicked;
    if (!heard[index].heard) {
      ++never;
      continue;
    }
    latency.push_back(heard[index].latencyMs);
    if (std::getenv("PELK_KNOB_STEPS") != nullptr)
      std::fprintf(stderr, "%s\t%s\t%.3f\t%.1f\t%.1f\n", label.c_str(), steps[index].group.c_str(),
                   steps[index].gain, heard[index].latencyMs, heard[index].clickMs);
    if (heard[index].outOfBand > 0.0) outOfBand.push_back(heard[index].outOfBand);
  }
  if (count == 0) return;
  std::printf("%s\t%s\t%d\t%d\t%d\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\n", label.c_str(),
              group.c_str(), count, unclicked, never, Quantile(latency, 0.5), Quantile(latency, 0.9),
              Quantile(latency, 1.0), Quantile(click, 0.5), Quantile(click, 0.0),
              Quantile(click, 1.0), MeanDb(outOfBand));
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int index = 1; index < argc; ++index) {
    const std::string option = argv[index];
    const std::string value = index + 1 < argc ? argv[index + 1] : "";
    if (option == "--quiet") options.quiet = true;
    else if (option == "--server") options.server = value, ++index;
    else if (option == "--sink") options.sink = value, ++index;
    else if (option == "--label") options.label = value, ++index;
    else if (option == "--pipeline") options.pipeline = value, ++index;
    else if (option == "--file") options.file = value, ++index;
    else if (option == "--tone") options.tone = value, ++index;
  }
  return options;
}

template <class Stepper>
std::vector<KnobStep> RunSequences(Stepper& stepper, const std::vector<Planned>& plan,
                                   bool quietOnly) {
  std::vector<KnobStep> steps;
  for (const Planned& planned : plan) {
    if (quietOnly && planned.group != "distinct levels") continue;
    steps.push_back({stepper.Step(planned.raw), GainOfRaw(planned.raw), planned.group});
    std::this_thread::sleep_for(std::chrono::milliseconds(planned.holdMs));
  }
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  if (!options.tone.empty()) return WriteTone(options.tone) ? 0 : 1;
  KnobListener listener(options.server, options.sink);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (!listener.Running()) return 1;
  std::vector<KnobStep> steps;
  const std::vector<Planned> plan = Sequences();
  if (!options.pipeline.empty()) {
    BarePipeline pipeline(options, listener);
    if (!pipeline.Running() || !WaitForFullSound(listener)) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    steps = RunSequences(pipeline, plan, false);
  } else {
    BenchPty pty;
    Device device(pty, listener, options.quiet);
    device.Start(1023);
    std::printf("pty %s\n", pty.SlavePath().c_str());
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    if (!WaitForFullSound(listener)) {
      std::fprintf(stderr, "no sound at full volume\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    steps = RunSequences(device, plan, options.quiet);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    device.Stop();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const Recorded recorded = listener.Finish();
  const std::vector<StepHeard> heard = FindSteps(recorded, steps, kToneAmplitude);
  for (const char* group : {"1023 -> 0", "0 -> 1023", "300 <-> 700", "distinct levels", "spells at 0", "all"})
    Report(options.label, group, steps, heard);
  return 0;
}
