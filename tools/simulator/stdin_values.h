#pragma once
// Raw values read from standard input, one per line, queued until the stream
// takes them. Lines that are not a value 0 .. 65535 are reported and skipped.

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <deque>

class QSocketNotifier;

class StdinValues : public QObject {
  Q_OBJECT

 public:
  explicit StdinValues(QObject* parent = nullptr);

  // The oldest value not yet taken; false when none is queued.
  bool Take(std::uint16_t& raw);
  // Input has ended and every value has been taken.
  bool Exhausted() const { return ended_ && queue_.empty(); }

 private:
  void ReadInput();
  void TakeLine(const QByteArray& line);

  QSocketNotifier* notifier_;
  QByteArray partialLine_;
  std::deque<std::uint16_t> queue_;
  std::uint64_t lineNumber_ = 0;
  bool ended_ = false;
};
