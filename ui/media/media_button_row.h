#pragma once
// The media player control's nine buttons in a row across it: which of
// them are enabled as the open media's state changes, and where the
// keyboard focus goes when Play, Pause or Stop has done its work.

#include "media_buttons.h"

#include <QToolButton>

#include <array>
#include <functional>

class QMediaPlayer;
class QWidget;

class TMediaButtonRow {
 public:
  // Makes the buttons on `host`; a click on one calls `pressed`.
  TMediaButtonRow(QWidget& host, const std::function<void(TMediaButton)>& pressed);

  QToolButton* Button(TMediaButton button) const { return buttons_[ButtonIndex(button)]; }
  // Shares the host's width evenly among the buttons.
  void LayOut();
  // Enables what `player` allows now; all off for none. With
  // `focusFollowsState`, a focus on Play, Pause or Stop moves to the button
  // that undoes what it did.
  void Update(const QMediaPlayer* player, bool focusFollowsState = false);

 private:
  void FocusUndoingButton(const QMediaPlayer& player);

  QWidget& host_;
  std::array<QToolButton*, kMediaButtonCount> buttons_{};
};
