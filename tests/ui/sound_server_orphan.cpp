// Starts a null-sink sound server, prints its process id and aborts, the way
// a failing test ends: the server must not outlive it.

#include "sound_server.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  NullSinkServer server;
  if (!server.Ready()) return 2;
  std::printf("%lld\n", static_cast<long long>(server.ProcessId()));
  std::fflush(stdout);
  std::abort();
}
