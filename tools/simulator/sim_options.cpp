/*
 * Turns the command line into SimOptions, or into an exit code when the simulator should not run.
 * ParseOptions parses the arguments, answers help and version requests, then has ReadValues check
 * and convert the values. The helpers report a bad value by throwing Rejected, which ParseOptions
 * catches and prints. Defaults are kept as text in the parser and pass through the same checks as
 * typed values, so code that must know whether the user gave an option asks isSet instead of
 * looking at the value.
 */
#include "sim_options.h"

#include <QCommandLineParser>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kUsageError = 2;
constexpr unsigned kMaxRate = 1'000'000;
constexpr double kMaxPeriodSeconds = 86'400;
// Fits a 32-bit unsigned, whose top is 4,294,967,295, as WholeNumber returns an unsigned.
constexpr unsigned kMaxStrayAfter = 4'000'000'000;
// Fewer samples than this per cycle no longer show the shape: a sine of two
// samples is a constant, one of three a saw.
constexpr double kMinCycleSamples = 4;
// A cycle is a whole number of samples; a period that rounding changes by
// more than this is reported.
constexpr double kPeriodTolerance = 0.01;

const char* kDescription =
    "Plays the PELK VORNA measuring device on a pseudo-terminal. Prints the path\n"
    "of the terminal's far end on the first line of standard output: point the\n"
    "program at it with PELK_VORNA_COM15=<path>, or use --link /dev/COM15.\n"
    "Streams two-byte samples (high-order byte first) at the chosen rate and\n"
    "prints each command the program sends: \"LED on\", \"LED off\", or any other\n"
    "byte as unexpected. Ctrl+C ends it; in stdin mode, so does the end of input.";

struct Rejected {
  QString message;
};

// toUInt fails on empty text, a negative number, a fraction or overflow, so these get the same
// message as a value out of range. Both ends of the range are allowed. A max of 0xFFFF is what
// makes the uint16_t casts in ReadValues lossless.
unsigned WholeNumber(const QCommandLineParser& parser, const char* name, unsigned min,
                     unsigned max) {
  const QString text = parser.value(name);
  bool ok = false;
  const unsigned value = text.toUInt(&ok);
  if (!ok || value < min || value > max)
    throw Rejected{QString("--%1: '%2' is not a whole number from %3 to %4")
                       .arg(name, text).arg(min).arg(max)};
  return value;
}

double Seconds(const QCommandLineParser& parser, const char* name) {
  const QString text = parser.value(name);
  bool ok = false;
  const double value = text.toDouble(&ok);
  // Written as !(value > 0) to reject "nan" too: comparisons with it are false, so a test for
  // value <= 0 would let it pass.
  if (!ok || !(value > 0) || value > kMaxPeriodSeconds)
    throw Rejected{QString("--%1: '%2' is not a number of seconds above 0 and up to %3")
                       .arg(name, text).arg(kMaxPeriodSeconds)};
  return value;
}

// --wave names the shape; --value alone means a constant.
void ReadShape(const QCommandLineParser& parser, SimOptions& options) {
  // Asked with isSet because the parser returns the default 512 when --value is absent, which
  // would look like a request for a constant.
  const bool valueGiven = parser.isSet("value");
  QString name = parser.isSet("wave") ? parser.value("wave") : QString("sine");
  if (valueGiven && !parser.isSet("wave")) name = "constant";
  if (name == "stdin") {
    options.fromStdin = true;
  } else if (const auto shape = ShapeFromName(name.toStdString())) {
    options.wave.shape = *shape;
  } else {
    throw Rejected{QString("--wave: '%1' is none of sine, triangle, ramp, constant, stdin")
                       .arg(name)};
  }
  if (valueGiven && name != "constant")
    throw Rejected{"--value goes with --wave constant"};
}

// fromStdin has to be tested as well, because ReadShape leaves wave.shape untouched for stdin.
bool IsCycling(const SimOptions& options) {
  return !options.fromStdin && options.wave.shape != Shape::Constant;
}

// --min, --max and --period shape a cycle; a constant or typed values have none.
void RejectCycleOptionsWithoutCycle(const QCommandLineParser& parser, const SimOptions& options) {
  if (IsCycling(options)) return;
  const QString shape = options.fromStdin ? "stdin" : "constant";
  for (const char* name : {"min", "max", "period"})
    if (parser.isSet(name))
      throw Rejected{QString("--%1 does not go with --wave %2: it shapes sine, triangle and ramp")
                         .arg(name, shape)};
}

std::uint64_t CycleSamples(const QCommandLineParser& parser, unsigned rate) {
  const double period = Seconds(parser, "period");
  const double asked = period * rate;
  if (asked < kMinCycleSamples)
    throw Rejected{QString("--period %1 at --rate %2 makes %3 samples per cycle; sine, triangle "
                           "and ramp need at least %4: lengthen --period or raise --rate")
                       .arg(period).arg(rate).arg(asked).arg(kMinCycleSamples)};
  const double whole = std::round(asked);
  // Period 0.044 at rate 100 asks for 4.4 samples and gets 4, a cycle of 0.040 s; the change of
  // 0.4 is above 0.044, so it is reported. Rounding moves the count by at most half a sample, so
  // from 50 samples up nothing is printed.
  if (std::abs(whole - asked) > kPeriodTolerance * asked)
    std::fprintf(stderr, "pelk-vorna-sim: --period %g at --rate %u makes %.0f whole samples per "
                 "cycle: a cycle lasts %.3f s\n", period, rate, whole, whole / rate);
  return std::uint64_t(whole);
}

// The order matters: the shape decides which options are allowed and whether there is a cycle, and
// the rate must be known before the cycle can be counted in samples.
void ReadValues(const QCommandLineParser& parser, SimOptions& options) {
  ReadShape(parser, options);
  RejectCycleOptionsWithoutCycle(parser, options);
  options.rate = WholeNumber(parser, "rate", 1, kMaxRate);
  options.wave.low = std::uint16_t(WholeNumber(parser, "min", 0, 0xFFFF));
  options.wave.high = std::uint16_t(WholeNumber(parser, "max", 0, 0xFFFF));
  if (options.wave.low > options.wave.high)
    throw Rejected{QString("--min %1 is above --max %2").arg(options.wave.low).arg(options.wave.high)};
  options.wave.constant = std::uint16_t(WholeNumber(parser, "value", 0, 0xFFFF));
  // Skipped for a constant or typed values, where a low rate is fine: --rate 1 with the default
  // period of 2 makes 2 samples, too few for a sine but no matter for a constant.
  if (IsCycling(options)) options.wave.cycleSamples = CycleSamples(parser, options.rate);
  options.linkPath = parser.value("link");
  if (parser.isSet("stray-byte-after"))
    options.strayByteAfter = WholeNumber(parser, "stray-byte-after", 0, kMaxStrayAfter);
}

void AddOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(kDescription);
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions({
      {{"w", "wave"}, "Shape of the samples: sine, triangle, ramp, constant, or stdin (one raw value per line, each sent once, in order). Default: sine.", "shape", "sine"},
      {{"r", "rate"}, QString("Samples per second, 1 to %1. The line itself carries at most 960. Default: 100.").arg(kMaxRate), "count", "100"},
      {"min", "Lowest raw value of sine, triangle and ramp. Default: 0.", "raw", "0"},
      {"max", "Highest raw value of sine, triangle and ramp, up to 65535 (1023 is 5 V). Default: 1023.", "raw", "1023"},
      {"value", "Raw value of the constant shape, 0 to 65535; given alone, it selects that shape. Default: 512.", "raw", "512"},
      {{"p", "period"}, "Seconds per cycle of sine, triangle and ramp, at least 4 samples long. Default: 2.", "seconds", "2"},
      {{"l", "link"}, "Make a symlink at this path to the far end while running, e.g. /dev/COM15. A link left by a killed run is replaced.", "path"},
      {"stray-byte-after", "Send one stray byte (0x5A) after this many samples, as a glitch on the line would, shifting the pairing of every later byte. Default: none.", "count"},
  });
}

}  // namespace

// An empty result means go on and run; a number is the exit code to end with, and options may then
// be partly filled.
std::optional<int> ParseOptions(const QStringList& arguments, SimOptions& options) {
  QCommandLineParser parser;
  AddOptions(parser);
  const auto reject = [](const QString& message) {
    std::fprintf(stderr, "pelk-vorna-sim: %s\nTry 'pelk-vorna-sim --help'.\n",
                 qPrintable(message));
    return kUsageError;
  };
  // parse only reports errors, where process would print them and exit by itself; this way they
  // share the message form and exit code of the other rejections.
  if (!parser.parse(arguments)) return reject(parser.errorText());
  // showHelp and showVersion end the process. They come before the values are checked, so --help
  // still works beside a bad --rate.
  if (parser.isSet("help")) parser.showHelp(0);
  if (parser.isSet("help-all")) parser.process(arguments);  // prints the help with Qt's options, exits
  if (parser.isSet("version")) parser.showVersion();
  if (!parser.positionalArguments().isEmpty())
    return reject("unexpected argument '" + parser.positionalArguments().first() + "'");
  try {
    ReadValues(parser, options);
  } catch (const Rejected& rejected) {
    return reject(rejected.message);
  }
  return std::nullopt;
}
