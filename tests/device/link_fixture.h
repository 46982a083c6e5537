#pragma once
// Helpers of the serial-link tests: the outcome of a call that may raise
// EComPort, a second handle on the program's side of the pseudo-terminal,
// and the CPU time the process has used.

#include "comport_error.h"
#include "pseudo_terminal.h"

#include <QString>
#include <memory>
#include <termios.h>

class TComPort;

// What a call raised: its message and number, or "done" and 0.
struct LinkOutcome {
  QString message;
  int code = 0;
};

template <class Call>
LinkOutcome OutcomeOf(Call&& call) {
  try {
    call();
  } catch (const EComPort& error) {
    return {QString::fromStdString(error.what()), error.ErrorCode()};
  }
  return {"done", 0};
}

// A pseudo-terminal that the fixed port name stands for.
std::unique_ptr<PseudoTerminal> MappedTerminal();

// A closed port set to the fixed port name.
std::unique_ptr<TComPort> FixedNamePort();

// The test's own descriptor on the program's side of the pseudo-terminal.
// Open it before the port: the port's exclusive open refuses later openers.
class ProgramSide {
 public:
  explicit ProgramSide(const QString& path);
  ~ProgramSide();
  ProgramSide(const ProgramSide&) = delete;
  ProgramSide& operator=(const ProgramSide&) = delete;

  int Fd() const { return fd_; }
  // Bytes waiting in the kernel's input queue of that side.
  int QueuedInput() const;
  // Waits up to `timeoutMs` until at least `count` bytes wait there.
  bool WaitForQueuedInput(int count, int timeoutMs) const;

 private:
  int fd_ = -1;
};

// The line settings in force, as the kernel reports them.
termios LineSettingsOf(int fd);

// User plus system CPU time of this process so far.
double ProcessCpuSeconds();
