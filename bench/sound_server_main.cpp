// pelk-sound-server: the tests' null-sink sound server for benchmarks run
// from a shell. Starts the kind PELK_TEST_SOUND_SERVER chooses (PulseAudio,
// or PipeWire with wireplumber and pipewire-pulse), prints
//   address ADDRESS     for PULSE_SERVER
//   sink NAME           the null sink, whose monitor is NAME.monitor
//   runtime FOLDER      the XDG_RUNTIME_DIR PipeWire's own tools need
// and runs until its standard input closes, then stops the server and
// removes its folder. Killed, it takes the server with it (the folder stays).

#include "sound_server.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  NullSinkServer server;
  if (!server.Ready()) {
    std::fprintf(stderr, "the sound server did not start:\n%s\n", qPrintable(server.Log()));
    return 1;
  }
  std::printf("address %s\nsink %s\nruntime %s\n", qPrintable(server.Address()),
              qPrintable(NullSinkServer::MonitorSource().chopped(int(qstrlen(".monitor")))),
              qPrintable(server.ToolEnvironment().value("XDG_RUNTIME_DIR")));
  std::fflush(stdout);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
    char byte;
    if (::read(STDIN_FILENO, &byte, 1) <= 0) QCoreApplication::quit();
  });
  return QCoreApplication::exec();
}
