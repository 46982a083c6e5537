/*
 * Reads standard input in chunks as the event loop reports it readable, cuts it into lines and
 * queues the parsed values for Take. The notifier is the throttle: ReadInput switches it off once
 * 65536 values wait, and Take switches it on again below 32768.
 */
#include "stdin_values.h"

#include "device_wire.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {
// Reading pauses while this many values wait, so a long file is not held whole.
constexpr std::size_t kMostQueued = 1 << 16;
}  // namespace

StdinValues::StdinValues(QObject* parent)
    : QObject(parent), notifier_(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this)) {
  connect(notifier_, &QSocketNotifier::activated, this, &StdinValues::ReadInput);
}

bool StdinValues::Take(std::uint16_t& raw) {
  // After the end of input the notifier has to stay off, since a descriptor at its end keeps
  // reporting readable.
  if (!ended_ && !notifier_->isEnabled() && queue_.size() < kMostQueued / 2)
    notifier_->setEnabled(true);
  if (queue_.empty()) return false;
  raw = queue_.front();
  queue_.pop_front();
  return true;
}

void StdinValues::ReadInput() {
  char chunk[4096];
  const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // A read error ends the input just as its end does; a last line without a newline still counts.
  if (count <= 0) {
    if (!partialLine_.isEmpty()) TakeLine(partialLine_);
    partialLine_.clear();
    ended_ = true;
    notifier_->setEnabled(false);
    return;
  }
  partialLine_.append(chunk, count);
  qsizetype newline;
  while ((newline = partialLine_.indexOf('\n')) >= 0) {
    TakeLine(partialLine_.left(newline));
    partialLine_.remove(0, newline + 1);
  }
  if (queue_.size() >= kMostQueued) notifier_->setEnabled(false);
}

void StdinValues::TakeLine(const QByteArray& line) {
  // Blank lines count too, so a reported number matches the input's line.
  ++lineNumber_;
  if (line.trimmed().isEmpty()) return;
  if (const auto raw = ParseRawValue(std::string_view(line.constData(), size_t(line.size()))))
    queue_.push_back(*raw);
  else
    std::fprintf(stderr, "pelk-vorna-sim: input line %llu: '%s' is not a raw value from 0 to 65535; skipped\n",
                 static_cast<unsigned long long>(lineNumber_), line.constData());
}
