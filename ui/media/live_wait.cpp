/*
 * Polls a condition from a timer inside a nested event loop.
 */
#include "live_wait.h"

#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int kPollMs = 2;

}  // namespace

bool WaitWhileLive(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  poll.start(kPollMs);
  loop.exec();
  // Asked afresh, since the time limit also ends the loop.
  return done();
}
