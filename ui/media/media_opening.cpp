#include "media_opening.h"

#include "live_wait.h"
#include "media_file_check.h"

#include "gst_source_gate.h"
#include "media_error_text.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QScopeGuard>
#include <QUrl>

#include <utility>

// The busy cursor says that the window is still usable: it goes before an
// error box shows.
QMediaPlayer* TMediaOpening::Open(const QString& fileName,
                                  const std::function<QMediaPlayer*()>& makePlayer) {
  opening_ = true;
  givingUp_ = false;
  QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  const auto opened = qScopeGuard([this] {
    opening_ = false;
    QGuiApplication::restoreOverrideCursor();
  });
  const std::optional<QString> refusal =
      MediaFileRefusal(fileName, kTimeoutMs, [this] { return givingUp_; });
  if (givingUp_) return nullptr;
  if (refusal) throw EMediaError(refusal->toStdString());
  QMediaPlayer* player = makePlayer();
  const std::optional<QString> failure = LoadSource(*player, QUrl::fromLocalFile(fileName));
  if (failure || givingUp_) {
    delete player;
    if (givingUp_) return nullptr;
    throw EMediaError(failure->isEmpty() ? kUnknownMediaError : failure->toStdString());
  }
  return player;
}

void TMediaOpening::GiveUp() {
  if (opening_) givingUp_ = true;
}

// setSource returns at once and the verdict arrives later, sometimes as
// several errors for one failure: the first loaded status or error decides,
// and a generic error gives way to GStreamer's own first error for the file.
// The window stays live meanwhile; an open given up decides nothing.
std::optional<QString> TMediaOpening::LoadSource(QMediaPlayer& player, const QUrl& source) const {
  const QObject listening;  // ends the connections below on return
  bool decided = false;
  std::optional<QString> failure;
  auto decide = [&](std::optional<QString> verdict) {
    if (decided) return;
    decided = true;
    failure = std::move(verdict);
  };
  QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &listening,
                   [&](QMediaPlayer::MediaStatus status) {
                     if (status == QMediaPlayer::LoadedMedia ||
                         status == QMediaPlayer::BufferedMedia)
                       decide(std::nullopt);
                     else if (status == QMediaPlayer::InvalidMedia)
                       decide(player.errorString());
                   });
  QObject::connect(&player, &QMediaPlayer::errorOccurred, &listening,
                   [&](QMediaPlayer::Error, const QString& text) { decide(text); });
  {
    const TGstSourceGate gate;  // the file is first read once setSource has returned
    player.setSource(source);
  }
  WaitWhileLive([&] { return decided || givingUp_; }, kTimeoutMs);
  if (givingUp_) return std::nullopt;
  decide(QString());  // no verdict in time
  if (failure && IsGenericMediaError(*failure)) {
    const QString specific = FirstMediaError(source, kTimeoutMs);
    if (!specific.isEmpty()) failure = specific;
  }
  return failure;
}
