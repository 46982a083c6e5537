#pragma once
// Qt tells assistive technology a window made from a plain QWidget as a
// client area (AT-SPI's "filler"), which screen readers do not announce as
// a window; main windows and dialogs are told as what they are. A window
// class named here is told as a window (AT-SPI's "frame"), named by its
// caption, as a main window is.

#include <QMetaObject>

// Before the first window of that class is made: assistive technology
// keeps what it was told of a window for the window's lifetime.
void TellAsWindow(const QMetaObject& windowClass);
