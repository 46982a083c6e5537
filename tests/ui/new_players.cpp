#include "new_players.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMediaPlayer>

#include <utility>

NewPlayers::NewPlayers(std::function<void(QMediaPlayer&)> seen) : seen_(std::move(seen)) {
  QCoreApplication::instance()->installEventFilter(this);
}

NewPlayers::~NewPlayers() { QCoreApplication::instance()->removeEventFilter(this); }

// A child's arrival is sent to its parent at once, from the child's
// constructor: the parent, being a player already, is seen before anyone
// else can use it.
bool NewPlayers::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ChildAdded) return false;
  auto* player = qobject_cast<QMediaPlayer*>(watched);
  if (player == nullptr || players_.contains(player)) return false;
  players_.append(player);
  seen_(*player);
  return false;
}
