// The whole reading path with the program's real window on the offscreen
// platform: the application object, TForm1 with its serial port, sample
// reader, text box, bar and media player, exactly as the program builds them.

#include "path_run.h"

#include "application.h"
#include "comport.h"
#include "main.h"
#include "sample_reader.h"

#include <QEvent>
#include <QLineEdit>

namespace {

// Reports each text the box paints: what the user actually gets to see.
class PaintWatch : public QObject {
 public:
  PaintWatch(QLineEdit& box, LatencyProbe& painted) : box_(box), painted_(painted) {
    box_.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &box_ && event->type() == QEvent::Paint)
      painted_.Shown(box_.text().toStdString());
    return false;
  }

 private:
  QLineEdit& box_;
  LatencyProbe& painted_;
};

class WindowTarget : public PathTarget {
 public:
  explicit WindowTarget(PathProbes probes)
      : reader_(*form_.findChild<TSampleReader*>()), paints_(*form_.Edit1, probes.painted) {
    QObject::connect(form_.Edit1, &QLineEdit::textChanged, form_.Edit1,
                     [&shown = probes.shown](const QString& text) { shown.Shown(text.toStdString()); });
    Form1 = &form_;
    form_.show();
  }
  ~WindowTarget() override { Form1 = nullptr; }
  std::uint64_t SamplesTaken() const override { return reader_.SamplesTaken(); }
  qint64 HeldByProgram() const override { return form_.ComPort1->InputCount(); }

 private:
  TForm1 form_;
  const TSampleReader& reader_;
  PaintWatch paints_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  return RunPathBench(app.arguments(), "window", [](PathProbes probes) {
    return std::make_unique<WindowTarget>(probes);
  });
}
