#include "quit_on_signals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Set before the handler is installed and kept until it is removed.
int signalPipe[2] = {-1, -1};
std::atomic<int> signalsCaught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free counter");

extern "C" void OnQuitSignal(int signal) {
  if (signalsCaught.fetch_add(1) > 0) {
    // Blocked while its handler runs, the signal ends the program on return.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
  errno = savedErrno;
}

// Ignored as the program was started (nohup), since its own handler is never SIG_IGN.
bool Ignored(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void CatchQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the other threads' system calls go on undisturbed
  for (const int signal : kQuitSignals) {
    if (!Ignored(signal)) ::sigaction(signal, &action, nullptr);
  }
}

void ReleaseQuitSignals() {
  for (const int signal : kQuitSignals) {
    if (!Ignored(signal)) std::signal(signal, SIG_DFL);
  }
}

}  // namespace

TQuitOnSignals::TQuitOnSignals(QObject* parent) : QObject(parent) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // signals keep their default ends
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TQuitOnSignals::TakeSignals);
  CatchQuitSignals();
}

TQuitOnSignals::~TQuitOnSignals() {
  if (notifier_ == nullptr) return;
  ReleaseQuitSignals();
  delete notifier_;
  for (int& end : signalPipe) {
    ::close(end);
    end = -1;
  }
}

// Closing every window runs the main window's close handler, and a modal
// box or dialog open at the time closes too; the loops then end, nested
// ones first.
void TQuitOnSignals::TakeSignals() {
  unsigned char numbers[16];
  while (::read(signalPipe[0], numbers, sizeof numbers) > 0) {
  }
  if (requested_) return;
  requested_ = true;
  QApplication::closeAllWindows();
  QCoreApplication::exit(0);
}
