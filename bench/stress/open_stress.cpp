// Opens media files over and over, the way the program opens them, and
// names the lock owners if an open never returns.
//
//   pelk-open-stress [--opens N] [--start I] [--no-gate] [--gdb SCRIPT]
//
// Each round opens a WAV, MP3, Ogg Vorbis, FLAC and MP4 file, a file that
// only claims to be media, and a missing one, starting at the I-th. By default every open goes
// through TMediaPlayer::Open, gate included; --no-gate repeats the same
// steps on a bare QMediaPlayer without the gate, as the program did before.
// A watchdog thread sees an open that takes longer than any verdict can
// (kOpenTimeoutMs and then some): it prints where, runs gdb with SCRIPT on
// this process if given, and ends the process with exit code 3.

#include "media_files.h"
#include "media_player.h"
#include "test_main.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto kHungAfter = std::chrono::milliseconds(TMediaPlayer::kOpenTimeoutMs + 15000);
constexpr int kExitHung = 3;

struct Options {
  int opens = 40;  // rounds over the files
  int start = 0;   // the file each round starts with
  bool gate = true;
  std::string gdbScript;
};

Options ParseOptions(const QStringList& arguments) {
  Options options;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--opens" && i + 1 < arguments.size()) options.opens = arguments[++i].toInt();
    else if (arguments[i] == "--start" && i + 1 < arguments.size())
      options.start = arguments[++i].toInt();
    else if (arguments[i] == "--no-gate") options.gate = false;
    else if (arguments[i] == "--gdb" && i + 1 < arguments.size())
      options.gdbScript = arguments[++i].toStdString();
  }
  return options;
}

// The steps of TMediaPlayer::Open on a bare player, without the gate.
void OpenWithoutGate(const QString& path) {
  QMediaPlayer player;
  QAudioOutput output;
  player.setAudioOutput(&output);
  QEventLoop loop;
  QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&](auto status) {
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::InvalidMedia) loop.quit();
  });
  QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, [&] { loop.quit(); });
  QTimer::singleShot(TMediaPlayer::kOpenTimeoutMs, &loop, &QEventLoop::quit);
  player.setSource(QUrl::fromLocalFile(path));
  if (player.mediaStatus() == QMediaPlayer::LoadingMedia) loop.exec();
}

void OpenThroughProgram(const QString& path) {
  TMediaPlayer player;
  player.SetFileName(path);
  try {
    player.Open();
  } catch (const EMediaError&) {
  }
}

// Sees a stuck open from outside the main thread, which is the one stuck.
class Watchdog {
 public:
  Watchdog(const QStringList& paths, std::string gdbScript) : gdbScript_(std::move(gdbScript)) {
    for (const QString& path : paths) paths_.push_back(path.toStdString());
    std::thread([this] { Watch(); }).detach();
  }
  void Opening(int index) {
    current_.store(index);
    started_.store(std::chrono::steady_clock::now().time_since_epoch().count());
  }

 private:
  void Watch() {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const auto started = std::chrono::steady_clock::time_point(
          std::chrono::steady_clock::duration(started_.load()));
      if (std::chrono::steady_clock::now() - started < kHungAfter) continue;
      std::fprintf(stderr, "HUNG opening %s (pid %d)\n", paths_[size_t(current_.load())].c_str(),
                   int(::getpid()));
      if (!gdbScript_.empty()) {
        const std::string command = "gdb -q -batch -p " + std::to_string(::getpid()) + " -x '" +
                                    gdbScript_ + "' 1>&2";
        std::fflush(stderr);
        [[maybe_unused]] const int status = std::system(command.c_str());
      }
      std::_Exit(kExitHung);
    }
  }

  std::vector<std::string> paths_;
  std::string gdbScript_;
  std::atomic<int> current_{0};
  std::atomic<std::chrono::steady_clock::rep> started_{
      std::chrono::steady_clock::now().time_since_epoch().count()};
};

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  const Options options = ParseOptions(application.arguments());
  MediaFiles media;
  QStringList paths;
  for (MediaKind kind : {MediaKind::Wav, MediaKind::Mp3, MediaKind::OggVorbis, MediaKind::Flac,
                         MediaKind::Mp4H264, MediaKind::NotMedia})
    paths << media.Path(kind);
  paths << media.MissingPath();
  std::rotate(paths.begin(), paths.begin() + options.start % paths.size(), paths.end());
  Watchdog watchdog(paths, options.gdbScript);
  for (int round = 0; round < options.opens; ++round) {
    for (int index = 0; index < int(paths.size()); ++index) {
      watchdog.Opening(index);
      if (options.gate) OpenThroughProgram(paths[index]);
      else OpenWithoutGate(paths[index]);
    }
  }
  std::printf("%lld opens, none hung\n", static_cast<long long>(options.opens) * paths.size());
  return 0;
}
