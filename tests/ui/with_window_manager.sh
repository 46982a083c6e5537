#!/usr/bin/env bash
# with_window_manager.sh TEST [ARGUMENTS...]
#
# Runs the Qt test program TEST on a private X server with a window manager
# (Xvfb and openbox, as the end-to-end tests have them), for what only a
# window manager decides: which window is active once another is shown.
# The display, the window manager and the test end together, whatever the
# outcome. The screen is SCREEN_SIZE (WIDTHxHEIGHT) where that is set.
#
# Qt draws without OpenGL here. With it, a video window is drawn by Mesa's
# software renderer, which compiles code as it runs, and under the
# AddressSanitizer (which unwinds the stack at every allocation) that
# deadlocks inside libgcc's unwinder; what these tests look at does not
# depend on how a frame is drawn.
source "$(dirname "$0")/../e2e/e2e_lib.sh" "${1:?usage: $0 TEST [ARGUMENTS...]}" unused
shift

start_display ${SCREEN_SIZE:+"$SCREEN_SIZE"}
mkdir -p -m 700 "$WORK/runtime"
QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none XDG_RUNTIME_DIR="$WORK/runtime" "$PROGRAM" "$@" &
TEST_PID=$!
started "$TEST_PID"
wait "$TEST_PID"
