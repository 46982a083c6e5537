#pragma once
// The most specific text GStreamer has for a file it cannot open.
//
// One bad file can make GStreamer post several errors: the element's own
// ("The stream is of a different type than handled by this element.") and
// then the decoder's generic follow-up ("GStreamer encountered a general
// stream error."). On a busy machine Qt 6.4.2's backend sometimes passes on
// only the follow-up, so the text the user saw depended on the load.
// GStreamer's decoder itself, under load, now and then posts only the
// follow-up (about 3 opens in 40 on a busy core), so the second look is
// repeated while it gets only that.
//
// Remove when: the backend passes on the first error of a failed open
// (QMediaPlayer::errorString carries it whatever the load).

#include <QString>

class QUrl;

// Whether the text is one of GStreamer's generic follow-up errors.
bool IsGenericMediaError(const QString& text);

// Opens the source once more in a pipeline of its own, without outputs, and
// returns the text of the first error posted that is not a generic one,
// looking again (a few times, within timeoutMs in all) while only a generic
// one comes; empty when the source opens, nothing is posted in time or
// every look gave only a generic text.
QString FirstMediaError(const QUrl& source, int timeoutMs);
