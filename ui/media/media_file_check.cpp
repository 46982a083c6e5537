#include "media_file_check.h"

#include "live_wait.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

enum class TFileKind { Passes, NotRegular };

// Opens what the backend would open, with the same flags, so that a slow
// open happens here first; a file system that answered just now answers
// the backend at once.
TFileKind ProbeFile(const QByteArray& path) {
  struct stat info {};
  if (::stat(path.constData(), &info) != 0 || S_ISDIR(info.st_mode)) return TFileKind::Passes;
  if (!S_ISREG(info.st_mode)) return TFileKind::NotRegular;
  const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (descriptor >= 0) ::close(descriptor);
  return TFileKind::Passes;
}

// The probe runs on a thread that may outlive the wait: an open that never
// returns keeps only that thread.
std::future<TFileKind> StartProbe(const QString& path) {
  std::packaged_task<TFileKind()> probe([encoded = QFile::encodeName(path)] { return ProbeFile(encoded); });
  std::future<TFileKind> verdict = probe.get_future();
  std::thread(std::move(probe)).detach();
  return verdict;
}

}  // namespace

std::optional<QString> MediaFileRefusal(const QString& path, int timeoutMs,
                                        const std::function<bool()>& givenUp) {
  std::future<TFileKind> verdict = StartProbe(path);
  const auto answered = [&] {
    return verdict.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  const bool inTime = WaitWhileLive([&] { return givenUp() || answered(); }, timeoutMs);
  if (givenUp()) return std::nullopt;
  if (!inTime) return QString("\"%1\" does not answer.").arg(path);
  if (verdict.get() == TFileKind::NotRegular)
    return QString("\"%1\" is not a regular file.").arg(path);
  return std::nullopt;
}
