#include "media_button_row.h"

#include <QMediaPlayer>
#include <QWidget>

TMediaButtonRow::TMediaButtonRow(QWidget& host, const std::function<void(TMediaButton)>& pressed)
    : host_(host) {
  for (int index = 0; index < kMediaButtonCount; ++index) {
    const auto kind = static_cast<TMediaButton>(index);
    auto* button = new QToolButton(&host);
    button->setIcon(MediaButtonIcon(kind, host));
    button->setToolTip(MediaButtonName(kind));
    button->setAccessibleName(MediaButtonName(kind));
    QObject::connect(button, &QToolButton::clicked, &host, [pressed, kind] { pressed(kind); });
    buttons_[index] = button;
  }
}

void TMediaButtonRow::LayOut() {
  for (int index = 0; index < kMediaButtonCount; ++index) {
    const int left = index * host_.width() / kMediaButtonCount;
    const int right = (index + 1) * host_.width() / kMediaButtonCount;
    buttons_[index]->setGeometry(left, 0, right - left, host_.height());
  }
}

// The buttons to be enabled are enabled before any is disabled: a focused
// button that is disabled hands the focus on to the next enabled one.
void TMediaButtonRow::Update(const QMediaPlayer* player, bool focusFollowsState) {
  const TMediaButtonSet enabled =
      player == nullptr
          ? EnabledMediaButtons(false, QMediaPlayer::StoppedState, false)
          : EnabledMediaButtons(true, player->playbackState(), player->isSeekable());
  for (int index = 0; index < kMediaButtonCount; ++index)
    if (enabled[index]) buttons_[index]->setEnabled(true);
  if (focusFollowsState && player != nullptr) FocusUndoingButton(*player);
  for (int index = 0; index < kMediaButtonCount; ++index)
    if (!enabled[index]) buttons_[index]->setEnabled(false);
}

// Pause while playing, Play while paused or stopped: so Space, Space plays
// and pauses. Left to itself, Play, disabled once playing, would hand the
// focus to Next, as Pause and Stop are not yet enabled, and the next Space
// would jump to the end.
void TMediaButtonRow::FocusUndoingButton(const QMediaPlayer& player) {
  const QWidget* focused = host_.window()->focusWidget();
  if (focused != Button(TMediaButton::Play) && focused != Button(TMediaButton::Pause) &&
      focused != Button(TMediaButton::Stop))
    return;
  QToolButton* undoing = Button(player.playbackState() == QMediaPlayer::PlayingState
                                    ? TMediaButton::Pause
                                    : TMediaButton::Play);
  if (undoing != focused) undoing->setFocus(Qt::OtherFocusReason);
}
