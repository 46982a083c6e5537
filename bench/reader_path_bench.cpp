// The reading path without the window: the real serial port and sample
// reader on the Qt event loop, decoding the newest sample of every
// notification. The floor under what the window itself costs.

#include "path_run.h"

#include "comport.h"
#include "port_settings.h"
#include "reading.h"
#include "sample_reader.h"

#include <QCoreApplication>

namespace {

class ReaderTarget : public PathTarget {
 public:
  explicit ReaderTarget(LatencyProbe& shown) : reader_(port_) {
    port_.SetPort(PortSettings::kPortName);
    port_.Open();
    QObject::connect(&port_, &TComPort::RxChar, &port_, [this, &shown] {
      if (const auto sample = reader_.TakeNewest())
        shown.Shown(DecodeSample(sample->First, sample->Second).VoltText);
    });
  }
  std::uint64_t SamplesTaken() const override { return reader_.SamplesTaken(); }
  qint64 HeldByProgram() const override { return port_.InputCount(); }

 private:
  TComPort port_;
  TSampleReader reader_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return RunPathBench(app.arguments(), "reader", [](PathProbes probes) {
    return std::make_unique<ReaderTarget>(probes.shown);
  });
}
