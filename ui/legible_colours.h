#pragma once
// Colours chosen by their contrast, for a window whose background is a
// colour the platform meant for something else (text on a highlighted
// caption), so that the scheme's own text colour may not read on it.

#include <QColor>
#include <QPalette>

// Contrast ratio of two colours by their relative luminance, 1 to 21, as
// the accessibility guidelines define it.
double ContrastRatio(const QColor& first, const QColor& second);

// `preferred` when it reads on `background` (at least 4.5:1, the usual
// least for text); otherwise black or white, whichever contrasts more.
QColor LegibleOn(const QColor& background, const QColor& preferred);

// `palette` with `background` as its window colour and, in the active and
// inactive groups, a window text that reads on it.
QPalette WithBackground(QPalette palette, const QColor& background);

// For the controls that sit on that background: Qt's Fusion style (the one
// used here unless a desktop picks another) draws the frames of a check
// box's indicator, a bar's track and a text box in a shade of the window
// colour, so the window colour is taken halfway to the text colour, which
// keeps those frames visible where the control's fill is the background's
// own colour.
QPalette WithVisibleFrames(QPalette palette);

// For the controls that show the reading: styles draw a disabled control in
// the palette's disabled colours, and a scheme that gives the disabled group
// the same text or highlight colour as the active one would draw a reading
// no longer live as if it were. Those are greyed: the text halfway to the
// base colour, the highlight (a bar's fill) in the disabled text colour.
QPalette WithGreyedDisabled(QPalette palette);
