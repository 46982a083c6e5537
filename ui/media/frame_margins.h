#pragma once
// What the window manager adds around a window: its frame.
//
// Qt 6.4.2 on X11 now and then loses track of a window's frame when the
// window is shown again (a video window under openbox: once in one or two
// hundred opens, seen at the 9th and the 20th): frameGeometry() then
// equals geometry() while the window manager still frames it (its
// _NET_FRAME_EXTENTS say so), and a move() meant for the frame's corner
// puts the client area there, the title bar above it. So a window is
// placed by its client area, which Qt always knows, and where Qt reports
// no frame, that of another window the same window manager decorates
// stands in.
//
// Remove when: frameGeometry() of a window shown again stays right; then
// FrameMargins(window) alone does (test_ui_video_window_place's many
// opens, with the stand-in taken out, tell).

#include <QMargins>

class QWidget;

// The frame around `window` as Qt reports it; none before it is framed.
QMargins FrameMargins(const QWidget& window);

// The frame around `window`, or, where Qt reports none, around `alike`.
QMargins FrameMarginsOr(const QWidget& window, const QWidget& alike);
