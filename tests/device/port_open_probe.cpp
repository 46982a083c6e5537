// A second opener of the port, run as its own process by the tests. Prints
// "opened" or the error message, then exits with the error number (0 when
// opened). When opened it holds the port until its standard input closes.

#include "comport.h"
#include "comport_error.h"
#include "port_settings.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  TComPort port;
  port.SetPort(PortSettings::kPortName);
  try {
    port.Open();
  } catch (const EComPort& error) {
    std::printf("%s\n", error.what());
    return error.ErrorCode();
  }
  std::printf("opened\n");
  std::fflush(stdout);
  for (int c; (c = std::getchar()) != EOF;) {
  }
  return 0;
}
