// Starts a null-sink sound server, prints its processes' ids and aborts, the
// way a failing test ends: no process of the server may outlive it.

#include "sound_server.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  NullSinkServer server;
  if (!server.Ready()) return 2;
  for (const qint64 id : server.ProcessIds()) std::printf("%lld\n", static_cast<long long>(id));
  std::fflush(stdout);
  std::abort();
}
