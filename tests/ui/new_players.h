#pragma once
// Reaches every QMediaPlayer the program makes, from the moment it gets its
// first child (its backend or its audio output, both before its source is
// set), so that a test can watch what happens inside an open: the player
// control makes its QMediaPlayer inside Open and hands it out only after.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QMediaPlayer;

class NewPlayers : public QObject {
 public:
  // `seen` runs once for each QMediaPlayer made while this object lives.
  explicit NewPlayers(std::function<void(QMediaPlayer&)> seen);
  ~NewPlayers() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(QMediaPlayer&)> seen_;
  QList<QPointer<QMediaPlayer>> players_;
};
