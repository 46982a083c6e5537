#pragma once
// How the media player opens a file: the file is looked at before the
// backend sees it, the backend reads it only once setSource has returned,
// and the backend's verdict is awaited, bounded, with the window live and
// a busy cursor up. An open can be given up, for a window that closes
// while a file is slow to answer.

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class QMediaPlayer;
class QUrl;

// Opening media failed; the message is the backend's own text.
class EMediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kUnknownMediaError = "Unknown error code";

class TMediaOpening {
 public:
  // Longest wait for the backend to accept or refuse a file.
  static constexpr int kTimeoutMs = 15000;

  // Opens `fileName` in a player from `makePlayer` and waits for the
  // backend's verdict. Returns the player, its media loaded, or none when
  // the open was given up; on failure deletes the player and throws
  // EMediaError. Opening() holds meanwhile.
  QMediaPlayer* Open(const QString& fileName, const std::function<QMediaPlayer*()>& makePlayer);
  bool Opening() const { return opening_; }
  // Makes an open under way give up: its waits end at once.
  void GiveUp();

 private:
  std::optional<QString> LoadSource(QMediaPlayer& player, const QUrl& source) const;

  bool opening_ = false;
  bool givingUp_ = false;
};
