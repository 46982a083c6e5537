#pragma once
// The most specific text GStreamer has for a file it cannot open.
//
// One bad file can make GStreamer post several errors: the element's own
// ("The stream is of a different type than handled by this element.") and
// then the decoder's generic follow-up ("GStreamer encountered a general
// stream error."). On a busy machine Qt 6.4.2's backend sometimes passes on
// only the follow-up, so the text the user saw depended on the load.
//
// GStreamer 1.22's decodebin itself drops the error of an element that
// fails while decodebin is still setting it up (a WAV cut in its header
// fails in its parser's own thread at once): about one open in 300 on a
// busy machine then posts only the follow-up, in the pipeline here too.
// So a follow-up alone is asked about again, a few times.
//
// Remove when: the backend passes on the first error of a failed open
// (QMediaPlayer::errorString carries it whatever the load), and decodebin
// passes on the errors of an element it sets up.

#include <QString>

class QUrl;

// Whether the text is one of GStreamer's generic follow-up errors.
bool IsGenericMediaError(const QString& text);

// Opens the source once more in a pipeline of its own, without outputs, and
// returns the text of the first error posted; empty when the source opens
// or nothing is posted within timeoutMs. A generic first error makes it
// open the source again, up to three times in all, for a specific one.
QString FirstMediaError(const QUrl& source, int timeoutMs);
