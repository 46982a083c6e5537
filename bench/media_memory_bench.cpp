// Resident memory of the media player across opens: at the start, after a
// 1080p video has played, after a sound file has replaced it, and after
// each of four rounds of ten opens of mixed files (the last a sound), each
// played for a while. Prints one line per point, in MiB, and the processor
// time the 1080p clip took. The media are made here with ffmpeg. Run it
// on the platform the program uses (under X: QT_QPA_PLATFORM=xcb).
//
//   pelk-bench-media-memory [play-ms]     (default 1500 ms per file in the rounds)

#include "application.h"
#include "media_player.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

namespace {

struct MediaRecipe {
  const char* name;
  QStringList arguments;
};

const QString kTone = "sine=frequency=440:duration=3";

std::vector<MediaRecipe> Recipes() {
  const QStringList hd = {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=3",
                          "-f", "lavfi", "-i", kTone, "-c:v", "libx264", "-preset", "veryfast",
                          "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"};
  return {
      {"full-hd.mp4", hd},
      {"tone.mp3", {"-f", "lavfi", "-i", kTone, "-c:a", "libmp3lame"}},
      {"tone.ogg", {"-f", "lavfi", "-i", kTone, "-c:a", "libvorbis"}},
      {"tone.flac", {"-f", "lavfi", "-i", kTone, "-c:a", "flac"}},
      {"small.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i", kTone,
        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}},
      {"hd.mp4",
       {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=3", "-c:v", "libx264",
        "-preset", "veryfast", "-pix_fmt", "yuv420p"}},
      {"clip.webm",
       {"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=3", "-c:v", "libvpx",
        "-b:v", "1M"}},
      {"clip.ogv",
       {"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=3", "-c:v", "libtheora"}},
      {"full-hd-2.mp4", hd},
      {"tone.wav", {"-f", "lavfi", "-i", kTone, "-c:a", "pcm_s16le"}},
  };
}

bool Make(const QString& path, const QStringList& arguments) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} +
                             arguments + QStringList{path});
  return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
         ffmpeg.exitCode() == 0;
}

double ResidentMiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  return -1;
}

// Opens, plays for playMs or to the end, and leaves the file open.
void OpenAndPlay(TMediaPlayer& player, const QString& path, int playMs) {
  player.SetFileName(path);
  player.Open();
  player.Button(TMediaButton::Play)->click();
  QDeadlineTimer deadline(playMs);
  while (!deadline.hasExpired() && player.Player()->mediaStatus() != QMediaPlayer::EndOfMedia)
    QTest::qWait(20);
}

// Resident memory once the event loop has run a while with nothing to do,
// and what the heap holds in use then (a leak shows there, memory the
// allocator keeps does not).
double SettledMiB(const char* point) {
  QTest::qWait(1000);
  const double resident = ResidentMiB();
  const struct mallinfo2 heap = mallinfo2();
  std::printf("%s: %.1f MiB resident, heap in use %.1f MiB\n", point, resident,
              double(heap.uordblks + heap.hblkhd) / 1048576);
  return resident;
}

double CpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  // As the program itself starts (entry.cpp).
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  TApplication app(argc, argv);
  const int playMs = argc > 1 ? std::max(100, atoi(argv[1])) : 1500;
  QTemporaryDir dir;
  std::vector<QString> files;
  for (const MediaRecipe& recipe : Recipes()) {
    files.push_back(dir.filePath(recipe.name));
    if (!Make(files.back(), recipe.arguments)) {
      std::fprintf(stderr, "ffmpeg could not make %s\n", recipe.name);
      return 1;
    }
  }
  QWidget window;
  auto* player = new TMediaPlayer(&window);
  (new QVBoxLayout(&window))->addWidget(player);
  window.resize(300, 40);
  window.show();
  const double start = SettledMiB("start");
  const double cpuBefore = CpuSeconds();
  QElapsedTimer playing;
  playing.start();
  OpenAndPlay(*player, files.front(), 10000);
  std::printf("the 1080p clip took %.2f s of processor time in %.2f s\n", CpuSeconds() - cpuBefore,
              playing.elapsed() / 1000.0);
  SettledMiB("after the 1080p clip played");
  OpenAndPlay(*player, files.back(), 10000);
  const double replaced = SettledMiB("after a sound file replaced it");
  std::printf("  %+.1f MiB from the start\n", replaced - start);
  double firstRound = 0;
  for (int round = 1; round <= 4; ++round) {
    for (const QString& file : files) OpenAndPlay(*player, file, playMs);
    const QString point = QString("after round %1 of %2 opens").arg(round).arg(files.size());
    const double now = SettledMiB(qPrintable(point));
    if (round == 1) firstRound = now;
    std::printf("  %+.1f MiB from round 1\n", now - firstRound);
  }
  return 0;
}
