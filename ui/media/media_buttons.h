#pragma once
// The media player's nine transport buttons: their order, their icons and
// which of them the open media supports at a given moment.

#include <QIcon>
#include <QMediaPlayer>

#include <array>

class QWidget;

enum class TMediaButton { Play, Pause, Stop, Next, Prev, Step, Back, Record, Eject };
inline constexpr int kMediaButtonCount = 9;
using TMediaButtonSet = std::array<bool, kMediaButtonCount>;

inline constexpr int ButtonIndex(TMediaButton button) { return static_cast<int>(button); }

// What the open media allows now. With nothing open every button is off;
// the program never records, and a file has no medium to eject.
TMediaButtonSet EnabledMediaButtons(bool mediaOpen, QMediaPlayer::PlaybackState state,
                                    bool seekable);

// The button's icon, drawn at whatever size and pixel ratio it is shown in
// the host's palette at that moment: its button text colour, and the
// disabled button text colour while the button is disabled.
QIcon MediaButtonIcon(TMediaButton button, const QWidget& host);

// Short name shown as the button's tool tip and accessible name.
QString MediaButtonName(TMediaButton button);
