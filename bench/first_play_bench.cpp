// How long the media player takes from a press of Play to the first sound
// in a PulseAudio null sink: the first play after each Open, and a play
// after Stop of the same file, on the same sound server. Before each press
// the user waits a while. Prints one line per play and the median of each
// kind. With "video", the file is a short clip with sound, shown in its
// window: round 1's first play is the first Play of a video in the run.
//
//   pelk-bench-first-play [rounds [wait-ms [video]]]  (default 8 rounds, 500 ms, a WAV)

#include "application.h"
#include "media_files.h"
#include "media_player.h"
#include "sink_recording.h"
#include "sound_server.h"

#include <QAudioOutput>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kAudible = 500;  // of 32768: well above the silence of a null sink

// Milliseconds of recording from the press of Play to the first sound, or
// -1 if none came within five seconds.
double PlayToSound(TMediaPlayer& player, SinkRecording& recording, int waitMs) {
  QTest::qWait(waitMs);
  const qint64 pressed = recording.Samples();
  player.Button(TMediaButton::Play)->click();
  QDeadlineTimer deadline(5000);
  std::optional<qint64> sound;
  while (!(sound = recording.FirstAbove(pressed, kAudible)) && !deadline.hasExpired())
    QTest::qWait(5);
  return sound ? 1000.0 * double(*sound - pressed) / SinkRecording::kRate : -1.0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // A video's window is the platform's own (run it under X); sound needs none.
  const bool video = argc > 3 && QByteArray(argv[3]) == "video";
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !video)
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 8;
  const int waitMs = argc > 2 ? std::max(0, atoi(argv[2])) : 500;
  NullSinkServer server;
  if (!server.Ready()) {
    std::fprintf(stderr, "PulseAudio did not start: %s\n", qPrintable(server.Log()));
    return 1;
  }
  qputenv("PULSE_SERVER", server.Address().toLocal8Bit());
  MediaFiles media;
  const QString path = media.Path(video ? MediaKind::Mp4H264 : MediaKind::Wav);
  SinkRecording recording(server);
  if (path.isEmpty() || !recording.Started()) {
    std::fprintf(stderr, "no test file or no recording: %s\n", qPrintable(recording.Errors()));
    return 1;
  }
  TMediaPlayer player;
  std::vector<double> afterOpen, afterStop;
  for (int round = 0; round < rounds; ++round) {
    player.SetFileName(path);
    QElapsedTimer opening;
    opening.start();
    player.Open();
    const qint64 openMs = opening.elapsed();
    afterOpen.push_back(PlayToSound(player, recording, waitMs));
    player.Button(TMediaButton::Stop)->click();
    afterStop.push_back(PlayToSound(player, recording, waitMs));
    player.Button(TMediaButton::Stop)->click();
    std::printf("round %d: open %lld ms, first play %.1f ms, play after stop %.1f ms\n", round + 1,
                static_cast<long long>(openMs), afterOpen.back(), afterStop.back());
  }
  std::printf("median: first play after Open %.1f ms, play after Stop %.1f ms\n",
              Median(afterOpen), Median(afterStop));
  return 0;
}
