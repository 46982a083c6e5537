#pragma once
// Colours chosen by their contrast, for a window whose background is a
// colour the platform meant for something else (text on a highlighted
// caption), so that the scheme's own text colour may not read on it.

#include <QColor>
#include <QPalette>

class QProgressBar;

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
// own colour. The Windows style draws them in the dark and shadow colours,
// which are shaded where needed to stand out 3:1 from the background.
QPalette WithVisibleFrames(QPalette palette);

// For `bar`: its fill (the highlight colour) stands out at least 3:1 from
// its bare track in the colour its style paints it (Fusion the base
// colour, Windows the window colour); where the scheme's fill does not, it
// is shaded darker or lighter in its own hue. Disabled, the fill is the
// grey of the active fill's lightness, standing out from the disabled
// track alike.
QPalette WithVisibleFill(QPalette palette, const QProgressBar& bar);

// For the controls that show the reading and the media buttons: styles draw
// a disabled control in the palette's disabled colours, which some schemes
// make as strong as the active ones (or the very same), so that a control
// not live would look live. The disabled text and button text stand out
// from their backgrounds at most half as much as the active ones, and no
// more than 2.6:1 (under 3:1 where the style shades the background); a
// scheme's own that does so stays.
QPalette WithGreyedDisabled(QPalette palette);
