#pragma once
// Looks at a file the user picked before the media backend sees it. The
// backend opens the file on the main thread, inside setSource: a named pipe
// with no writer, a device or a file system that does not answer would
// hold the window there for good.

#include <QString>

#include <functional>
#include <optional>

// Why `path` must not reach the media backend, if it must not: it names
// something other than a regular file (a named pipe, a socket, a device),
// links included, or opening it took longer than `timeoutMs`. Names of no
// file, folders and files that cannot be read pass: the backend refuses
// them at once with texts of its own. The file is opened, as the backend
// will open it, on a thread of its own; nothing of it is read. The window
// stays live meanwhile (see live_wait.h). Once `givenUp` holds, the wait
// ends at once with no refusal, and an open that never returns keeps only
// its thread.
std::optional<QString> MediaFileRefusal(const QString& path, int timeoutMs,
                                        const std::function<bool()>& givenUp);
