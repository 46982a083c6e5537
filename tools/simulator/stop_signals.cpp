/*
 * Carries a signal's number through a pipe from the handler to the event loop, where Deliver emits
 * it as Received. The pipe is shared by the whole file because a handler gets no object to work
 * on.
 */
#include "stop_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The handler may only write to a pipe; the event loop reads the other end.
int wakeUpPipe[2] = {-1, -1};
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  if (::pipe2(wakeUpPipe, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
  notifier_ = new QSocketNotifier(wakeUpPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::Deliver);
  struct sigaction action {};
  action.sa_handler = &StopSignals::Handle;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : kStopSignals) ::sigaction(number, &action, nullptr);
}

StopSignals::~StopSignals() {
  // Default handling comes back first, so that no handler writes to a closed descriptor.
  for (int number : kStopSignals) std::signal(number, SIG_DFL);
  ::close(wakeUpPipe[0]);
  ::close(wakeUpPipe[1]);
}

void StopSignals::Handle(int signalNumber) {
  const unsigned char number = static_cast<unsigned char>(signalNumber);
  // The pipe does not block, so a full one drops the number instead of stalling the interrupted
  // code.
  [[maybe_unused]] const ssize_t ignored = ::write(wakeUpPipe[1], &number, 1);
}

void StopSignals::Deliver() {
  unsigned char number = 0;
  if (::read(wakeUpPipe[0], &number, 1) == 1) emit Received(number);
}
