// What the knob promises across halts and opens, held by one table through
// the user's path: the program's window with its device on a
// pseudo-terminal, files opened through its dialog, the transport buttons
// clicked. Run twice by ctest: into a PulseAudio null sink of the test's
// own, recorded (PELK_TEST_SOUND=null-sink), and with no sound server at
// all, where the file plays silently without an error box.
//
// A row is a script of steps: r<raw> the device goes on reading raw every
// 10 ms from then on, until quiet; open, open48 (a file the server resamples), opentone
// (a short one), openbad (not a sound: refused); play, pause, stop, next,
// prev, step, back the buttons; end waits for the file's end, and every
// sample of it must have been heard by then; w<ms> a wait; rec starts the recording there (else it runs from
// the start), so that no other client asks the server for a short latency
// while the file sits open, as on a user's desktop. The test keeps its own
// model of what each step leaves (playing or halted, and the gain, from the
// README's fixed figures of the bar position) and, per step, checks the
// recording from the click to the next step: while playing, the first sound within 300 ms of the
// press, nothing louder than the gain from the first sample on (no sound
// at an old gain), and the gain's level once settled; while halted or
// opening, silence. The server must show the stream at the gain.

#include "bar_gains.h"
#include "linked_window.h"
#include "media_files.h"
#include "media_player.h"
#include "modal_driver.h"
#include "sink_recording.h"
#include "sound_server.h"
#include "test_main.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr qint64 kMs = SinkRecording::kRate / 1000;
// How long the first sound after a press may take.
constexpr qint64 kFirstSoundMs = 300;
// How long what was mixed before a halt may still be heard after it.
constexpr qint64 kTailMs = 50;
// Level measured over the last this much of a step that lasts long enough.
constexpr qint64 kSettledMs = 100;
// The lowest gain Qt's volume element is given without a sound server.
constexpr float kGainFloor = 1e-6f;

// The README's gain for the bar position a raw reading shows.
float GainOfRaw(quint16 raw) {
  const int position = (raw * 100 + 511) / 1023;
  for (const BarGain& known : kReadmeBarGains)
    if (known.position == position) return known.gain;
  qFatal("no fixed gain for bar position %d", position);
}

constexpr qint64 kWindow = 5 * kMs;

// Where the first window of 5 ms from `from` up to `to` (at half-window
// steps) is louder than `level` as a root mean square, if any.
std::optional<qint64> LoudWindow(const SinkRecording& heard, qint64 from, qint64 to, double level) {
  for (qint64 start = from; start + kWindow <= to; start += kWindow / 2)
    if (heard.Rms(start, start + kWindow) > level) return start;
  return std::nullopt;
}

enum class Halt { Closed, Stopped, Paused, Playing };

// What one step left, in the test's own model, and where it began in the
// recording.
struct StepSeen {
  QString step;
  qint64 mark = 0;  // when it began
  qint64 done = 0;  // when its click returned
  Halt state = Halt::Closed;
  float gain = 1.0f;
  bool pressedIntoPlay = false;  // Play or resume: the first sound is timed from here
  bool opening = false;          // an open, silent itself
  bool haltedBefore = true;      // nothing sounding when the step began
};

QMediaPlayer::PlaybackState BackendState(Halt state) {
  switch (state) {
    case Halt::Playing: return QMediaPlayer::PlayingState;
    case Halt::Paused: return QMediaPlayer::PausedState;
    default: return QMediaPlayer::StoppedState;
  }
}

}  // namespace

class KnobPromisesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void knobHoldsItsPromises_data();
  void knobHoldsItsPromises();

 private:
  void RunScript(const QStringList& script, std::vector<StepSeen>* seen, int* refusals);
  void Act(const QString& step, LinkedWindow& linked, SteadyDevice& device, ModalDriver& driver,
           StepSeen* model);
  QStringList CheckRecording(const std::vector<StepSeen>& seen, qint64 end, double full) const;
  QString CheckOutput(const TMediaPlayer& player, const StepSeen& model) const;

  std::unique_ptr<NullSinkServer> server_;
  std::unique_ptr<SinkRecording> recording_;
  MediaFiles media_;
};

void KnobPromisesTest::initTestCase() {
  if (qEnvironmentVariable("PELK_TEST_SOUND") != "null-sink") return;
  server_ = std::make_unique<NullSinkServer>();
  QVERIFY2(server_->Ready(), qPrintable("PulseAudio did not start: " + server_->Log()));
  qputenv("PULSE_SERVER", server_->Address().toLocal8Bit());
}

void KnobPromisesTest::knobHoldsItsPromises_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<int>("instances");  // fresh windows that each run the script
  auto row = [](const char* name, const char* script, int instances = 1) {
    QTest::newRow(name) << QString(script) << instances;
  };
  row("device sends nothing: full volume throughout",
      "open play w600 pause w400 pause w600 stop w400 play w600");
  row("full, then low while playing", "r1023 open play w600 r256 w600 stop w300");
  row("0 at Open: silent until turned up", "r0 open play w600 r1023 w600");
  row("turned down while paused", "r1023 open play w600 pause r256 w500 pause w600");
  row("turned to 0 while paused and stopped",
      "r1023 open play w600 pause r0 w300 pause w400 r1023 w400 stop r0 w300 play w400");
  row("turned up while stopped", "r256 open play w600 stop r1023 w500 play w600");
  row("Pause 5 s at 0, resumed at full", "r1023 open48 play w600 pause r0 w5000 r1023 pause w800");
  row("Play at 0 after Stop, turned up 2 s later",
      "r1023 open48 play w600 stop r0 play w2000 r1023 w800", 5);
  row("Stop, 5 s, Play", "r1023 open48 rec play w2000 stop w5000 play w1000", 2);
  row("file open 3 s before the first Play", "r1023 open w3000 rec play w800");
  row("file open 6 s before the first Play", "r1023 open48 w6000 rec play w800");
  row("a short file heard to its end", "r1023 opentone play end w300");
  row("seeks while playing keep the gain",
      "r512 open play w500 step w500 back w500 prev w500 next w400 play w600");
  row("volume kept for the next file", "r256 quiet open play w500 open48 w300 play w600");
  row("a refused open: nothing open, volume kept",
      "r1023 open play w400 r256 quiet openbad w300 play open play w600");
}

void KnobPromisesTest::knobHoldsItsPromises() {
  QFETCH(QString, script);
  QFETCH(int, instances);
  // Without a sound server nothing is heard that could differ between them.
  for (int instance = 0; instance < (server_ ? instances : 1); ++instance) {
    std::vector<StepSeen> seen;
    int refusals = 0;
    RunScript(script.split(' '), &seen, &refusals);
    if (QTest::currentTestFailed()) {
      qWarning("in instance %d", instance + 1);
      return;
    }
  }
}

void KnobPromisesTest::RunScript(const QStringList& script, std::vector<StepSeen>* seen,
                                 int* refusals) {
  ModalDriver driver;
  LinkedWindow linked;
  SteadyDevice device(linked);
  const bool recordAtOnce = !script.contains("rec");
  StepSeen model;
  QStringList wrong;
  for (const QString& step : script) {
    if (server_ && !recording_ && (recordAtOnce || step == "rec")) {
      recording_ = std::make_unique<SinkRecording>(*server_);
      QVERIFY2(recording_->Started(), qPrintable(recording_->Errors()));
    }
    if (step == "rec") continue;
    model.step = step;
    model.mark = recording_ ? (QCoreApplication::processEvents(), recording_->Samples()) : 0;
    model.haltedBefore = model.state != Halt::Playing;
    model.pressedIntoPlay = model.opening = false;
    Act(step, linked, device, driver, &model);
    model.done = recording_ ? (QCoreApplication::processEvents(), recording_->Samples()) : 0;
    if (step == "end") model.mark = model.done;  // halted from here
    if (step == "openbad") ++*refusals;
    seen->push_back(model);
    if (step.startsWith('w') || step.startsWith('r')) continue;
    QTRY_COMPARE_WITH_TIMEOUT(linked.form->MediaPlayer1->Player()
                                  ? linked.form->MediaPlayer1->Player()->playbackState()
                                  : QMediaPlayer::StoppedState,
                              BackendState(model.state), 5000);
    if ((model.state == Halt::Closed) != (linked.form->MediaPlayer1->Player() == nullptr))
      wrong << step + (model.state == Halt::Closed ? ": a file is open" : ": no file is open");
    const QString output = CheckOutput(*linked.form->MediaPlayer1, model);
    if (!output.isEmpty()) wrong << step + ": " + output;
  }
  QCOMPARE(driver.Boxes().size(), *refusals);
  if (recording_) {
    QCoreApplication::processEvents();
    const double full = WavRms(media_.Path(MediaKind::LongWav));
    QVERIFY(full > 1000.0);
    wrong << CheckRecording(*seen, recording_->Samples(), full);
    recording_.reset();
  }
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
}

void KnobPromisesTest::Act(const QString& step, LinkedWindow& linked, SteadyDevice& device,
                           ModalDriver& driver, StepSeen* model) {
  TForm1& form = *linked.form;
  TMediaPlayer& player = *form.MediaPlayer1;
  const bool open = model->state != Halt::Closed;
  auto press = [&](TMediaButton button) { player.Button(button)->click(); };
  if (step.startsWith('w')) {
    QTest::qWait(step.mid(1).toInt());
  } else if (step.startsWith('r')) {
    const auto raw = quint16(step.mid(1).toInt());
    device.Read(raw);
    QTRY_COMPARE(form.ProgressBar1->value(), (raw * 100 + 511) / 1023);
    model->gain = GainOfRaw(raw);
  } else if (step.startsWith("open")) {
    const MediaKind kind = step == "open48"  ? MediaKind::LongWav48k
                           : step == "open" ? MediaKind::LongWav
                           : step == "opentone" ? MediaKind::Wav
                                            : MediaKind::NotMedia;
    driver.TypeInNextDialog(media_.Path(kind));
    form.Button1->click();
    model->state = step == "openbad" ? Halt::Closed : Halt::Stopped;
    model->opening = true;
  } else if (step == "play") {
    press(TMediaButton::Play);
    model->pressedIntoPlay = open && model->state != Halt::Playing;
    if (open) model->state = Halt::Playing;
  } else if (step == "pause") {
    press(TMediaButton::Pause);
    model->pressedIntoPlay = model->state == Halt::Paused;
    if (model->state == Halt::Playing || model->state == Halt::Paused)
      model->state = model->state == Halt::Playing ? Halt::Paused : Halt::Playing;
  } else if (step == "stop") {
    press(TMediaButton::Stop);
    if (open) model->state = Halt::Stopped;
  } else if (step == "quiet") {
    device.Quiet();
  } else if (step == "end") {
    QTRY_COMPARE_WITH_TIMEOUT(player.Player()->mediaStatus(), QMediaPlayer::EndOfMedia, 10000);
    model->state = Halt::Stopped;
  } else if (step == "next") {
    press(TMediaButton::Next);  // sound plays on from its end: it has ended
    if (open) model->state = Halt::Stopped;
  } else if (step == "prev" || step == "step" || step == "back") {
    press(step == "prev" ? TMediaButton::Prev
                         : step == "step" ? TMediaButton::Step : TMediaButton::Back);
  } else {
    QFAIL(qPrintable("no such step: " + step));
  }
}

// Without a sound server the gain stays with Qt's volume element, never
// exactly 0 there; with one, the server must show the stream at the gain.
QString KnobPromisesTest::CheckOutput(const TMediaPlayer& player, const StepSeen& model) const {
  if (player.AudioOutput() == nullptr) return {};
  if (!server_) {
    const float expected = std::max(model.gain, kGainFloor);
    const QAudioOutput& output = *player.AudioOutput();
    if (std::abs(output.volume() - expected) > expected * 0.01f || output.isMuted())
      return QString("Qt's volume %1%2, %3 expected")
          .arg(output.volume())
          .arg(output.isMuted() ? " muted" : "")
          .arg(expected);
    return {};
  }
  const double db = model.gain > 0.0f ? 20.0 * std::log10(model.gain) : -INFINITY;
  std::optional<double> shown;
  auto showsGain = [&] {
    shown = server_->StreamVolumeDb();
    return shown && (std::isinf(db) ? std::isinf(*shown) : std::abs(*shown - db) < 0.15);
  };
  if (!QTest::qWaitFor(showsGain, 2000))
    return QString("the server shows the stream at %1 dB, %2 dB expected")
        .arg(shown.value_or(NAN))
        .arg(db);
  return {};
}

QStringList KnobPromisesTest::CheckRecording(const std::vector<StepSeen>& seen, qint64 end,
                                             double full) const {
  QStringList wrong;
  const SinkRecording& heard = *recording_;
  for (std::size_t index = 0; index < seen.size(); ++index) {
    const StepSeen& step = seen[index];
    if (step.step.startsWith('w')) continue;  // the step before goes on
    std::size_t next = index + 1;
    while (next < seen.size() && seen[next].step.startsWith('w')) ++next;
    const qint64 from = step.mark, to = next < seen.size() ? seen[next].mark : end;
    const QString where = QString("step %1 (%2)").arg(index + 1).arg(step.step);
    // A file playing when Open is pressed plays on while the dialog is up.
    const qint64 haltedFrom = step.opening ? step.done : from;
    const qint64 quietFrom = step.haltedBefore ? from : haltedFrom + kTailMs * kMs;
    if (step.state != Halt::Playing || step.opening) {
      const int peak = heard.Peak(quietFrom, to);
      if (peak > 20)
        wrong << where + QString(": a sample of %1 while halted or opening, %2 ms after the step")
                             .arg(peak)
                             .arg((heard.FirstAbove(quietFrom, 20).value_or(from) - from) / kMs);
      continue;
    }
    const double allowed = full * step.gain;
    // A reading turned down while playing is heard from its next few ms.
    const qint64 ceilingFrom = step.step.startsWith('r') ? from + kTailMs * kMs : from;
    if (const std::optional<qint64> loud = LoudWindow(heard, ceilingFrom, to, allowed * 1.1 + 20.0))
      wrong << where + QString(": 5 ms at %1 from %2 ms on, above the gain's %3")
                           .arg(heard.Rms(*loud, *loud + kWindow))
                           .arg((*loud - from) / kMs)
                           .arg(allowed);
    if (step.pressedIntoPlay && step.gain > 0.0f) {
      const std::optional<qint64> sound = heard.FirstAbove(from, int(allowed / 4));
      if (!sound || *sound - from > kFirstSoundMs * kMs)
        wrong << where + QString(": first sound %1 ms after the press")
                             .arg(sound ? QString::number((*sound - from) / kMs) : "never");
    }
    if (next < seen.size() && seen[next].step == "end") {
      const std::optional<qint64> first = heard.FirstAbove(from, int(allowed / 4));
      qint64 last = end;
      while (last > from && heard.Magnitude(last - 1) <= int(allowed / 4)) --last;
      if (!first || last - *first < (kGeneratedMediaMs - 20) * kMs)
        wrong << where + QString(": %1 ms of the file heard before its end")
                             .arg(first ? (last - *first) / kMs : 0);
      continue;
    }
    if (to - from < 4 * kSettledMs * kMs) continue;
    const double level = heard.Rms(to - kSettledMs * kMs, to);
    const bool right = step.gain == 0.0f ? heard.Peak(to - kSettledMs * kMs, to) <= 1
                                         : std::abs(level - allowed) <= 0.12 * allowed;
    if (!right)
      wrong << where + QString(": level %1 at the end, %2 expected").arg(level).arg(allowed);
  }
  return wrong;
}

PELK_UI_TEST_MAIN(KnobPromisesTest)
#include "test_knob_promises.moc"
