#pragma once
// Ends the program on SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in its
// terminal, the end of a login session) as closing its windows does: their
// close handlers run (the port is closed, which ends its exclusive use and
// removes its lock file), every event loop ends with status 0, and the
// program leaves main, which closes the media. A second of these signals
// ends the program at once, by that signal's default action, for an end
// that does not come. A signal ignored when the program started (nohup,
// SIGINT for a background job of a script) stays ignored.
//
// The handler only writes the signal's number to a pipe (all a signal
// handler may safely do); the window's thread reads it in its event loop.

#include <QObject>

class QSocketNotifier;

class TQuitOnSignals : public QObject {
  Q_OBJECT

 public:
  // Needs the application object, whose event loop reads the signals.
  explicit TQuitOnSignals(QObject* parent = nullptr);
  ~TQuitOnSignals() override;

  // A signal has asked the program to end: its event loop must not start
  // (again), for the request may have come while it was not running.
  bool Requested() const { return requested_; }

 private:
  void TakeSignals();

  QSocketNotifier* notifier_ = nullptr;
  bool requested_ = false;
};
