#include "sample_reader.h"

#include "comport.h"

TSampleReader::TSampleReader(TComPort& port, QObject* parent) : QObject(parent), port_(port) {
  // Closing discards what was queued, so a lone first byte must not be
  // paired with whatever arrives after the port is opened again.
  connect(&port_, &TComPort::Closed, this, [this] { framer_.Reset(); });
}

std::optional<TRawSample> TSampleReader::TakeNewest() {
  std::optional<TRawSample> newest;
  auto keep = [&](std::uint8_t first, std::uint8_t second) {
    newest = TRawSample{first, second};
    ++samplesTaken_;
  };
  for (qint64 got; (got = port_.Read(buffer_.data(), qint64(buffer_.size()))) > 0;)
    framer_.Feed(reinterpret_cast<const std::uint8_t*>(buffer_.data()), std::size_t(got), keep);
  return newest;
}
