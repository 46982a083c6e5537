/*
 * Reads the line whenever Qt's event loop reports bytes on it and prints a description of each,
 * flushing after each batch so that a piped reader sees them at once.
 */
#include "command_monitor.h"

#include "device_wire.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

CommandMonitor::CommandMonitor(int lineFd, QObject* parent)
    : QObject(parent),
      lineFd_(lineFd),
      notifier_(new QSocketNotifier(lineFd, QSocketNotifier::Read, this)) {
  connect(notifier_, &QSocketNotifier::activated, this, &CommandMonitor::ReadCommands);
}

void CommandMonitor::ReadCommands() {
  unsigned char bytes[256];
  const ssize_t count = ::read(lineFd_, bytes, sizeof bytes);
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (count <= 0) {
    // A line at its end stays readable, so an enabled notifier would fire without pause.
    notifier_->setEnabled(false);  // the line is gone; the stream reports it
    return;
  }
  for (ssize_t i = 0; i < count; ++i) std::printf("%s\n", DescribeReceivedByte(bytes[i]).c_str());
  std::fflush(stdout);
}
