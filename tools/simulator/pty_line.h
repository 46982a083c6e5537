#pragma once
// The simulated line: a pseudo-terminal whose far end (the slave) the program
// opens as its serial port, while the simulator works the near end (the
// master). The simulator keeps a descriptor of the far end open itself, so the
// line stays usable before the program opens it and after it closes it (with
// no far end open, the near end fails with EIO).

#include <QString>
#include <sys/types.h>

class PtyLine {
 public:
  PtyLine() = default;
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  // Opens the pair, raw in both directions. False with `error` set on failure.
  bool Open(QString* error);

  QString FarEndPath() const { return farEndPath_; }
  int NearEnd() const { return master_; }  // non-blocking

  // Waits, at most `timeoutMs`, until the program has read everything sent,
  // so that closing the line loses nothing already written.
  void WaitUntilTaken(int timeoutMs) const;

 private:
  int master_ = -1;
  int farEndKeeper_ = -1;
  QString farEndPath_;
};
