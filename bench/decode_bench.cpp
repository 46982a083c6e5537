// Per-sample cost of the pure steps of the reading path: cutting the byte
// stream into samples, and decoding one sample including its voltage text.
// Every figure is reported per sample (items_per_second, and time per
// iteration where one iteration is one sample).

#include "reading.h"
#include "sample_framer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A spread of raw values that touches every branch of the text rounding:
// below 10 V, 10 to 100 V and from 100 V up.
std::vector<std::uint16_t> MixedRawValues() {
  std::vector<std::uint16_t> values;
  for (std::uint32_t raw = 0; raw <= 0xFFFF; raw += 257) values.push_back(std::uint16_t(raw));
  for (std::uint16_t raw = 0; raw <= 1023; raw += 7) values.push_back(raw);
  return values;
}

void BM_DecodeSample(benchmark::State& state, const char* separator) {
  const auto values = MixedRawValues();
  std::size_t next = 0;
  for (auto _ : state) {
    const std::uint16_t raw = values[next];
    next = next + 1 == values.size() ? 0 : next + 1;
    TReading reading = DecodeSample(std::uint8_t(raw >> 8), std::uint8_t(raw & 0xFF), separator);
    benchmark::DoNotOptimize(reading);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_DecodeSample, point, ".");
BENCHMARK_CAPTURE(BM_DecodeSample, comma, ",");

// The steps of one reading after decoding, as the window does them.
void BM_DecodeAndDerive(benchmark::State& state) {
  const auto values = MixedRawValues();
  std::size_t next = 0;
  for (auto _ : state) {
    const std::uint16_t raw = values[next];
    next = next + 1 == values.size() ? 0 : next + 1;
    const TReading reading = DecodeSample(std::uint8_t(raw >> 8), std::uint8_t(raw & 0xFF));
    int volume = VolumeForPosition(BarPositionForLevel(reading.Level));
    benchmark::DoNotOptimize(reading.VoltText.data());
    benchmark::DoNotOptimize(volume);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAndDerive);

void BM_FormatVolts(benchmark::State& state) {
  const auto values = MixedRawValues();
  std::size_t next = 0;
  for (auto _ : state) {
    const double volts = values[next] * 5.0 / 1023;
    next = next + 1 == values.size() ? 0 : next + 1;
    std::string text = FormatVolts(volts);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatVolts);

// Feed() over `chunk` again and again, as reads from the port hand it over.
void FeedChunk(benchmark::State& state, const std::vector<std::uint8_t>& chunk) {
  // On the heap: with a local framer GCC 12 warns, wrongly, that the
  // pending byte may be read uninitialised once Feed() is inlined.
  const auto framer = std::make_unique<TSampleFramer>();
  std::uint64_t samples = 0;
  unsigned sink = 0;
  for (auto _ : state) {
    framer->Feed(chunk.data(), chunk.size(), [&](std::uint8_t first, std::uint8_t second) {
      sink += first ^ second;
      ++samples;
    });
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(std::int64_t(samples));
}

// A chunk of `range(0)` bytes; an odd size leaves a lone byte to be paired
// across chunks.
void BM_FramerFeed(benchmark::State& state) {
  std::vector<std::uint8_t> chunk(std::size_t(state.range(0)));
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = std::uint8_t(i * 37 + 11);
  FeedChunk(state, chunk);
}
BENCHMARK(BM_FramerFeed)->Arg(2)->Arg(3)->Arg(64)->Arg(4095)->Arg(4096);

// A reading above 5 V drifting across raw 1280 (1276 to 1283, 48 samples
// each): long runs of low bytes 0 to 3, which the pairing follows.
void BM_FramerFeedDrift(benchmark::State& state) {
  std::vector<std::uint8_t> chunk(std::size_t(state.range(0)));
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const unsigned raw = 1276 + i / 2 / 48 % 8;
    chunk[i] = std::uint8_t(i % 2 == 0 ? raw >> 8 : raw & 0xFF);
  }
  FeedChunk(state, chunk);
}
BENCHMARK(BM_FramerFeedDrift)->Arg(64)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
