#!/usr/bin/env bash
# with_window_manager.sh TEST [ARGUMENTS...]
#
# Runs the Qt test program TEST on a private X server with a window manager
# (Xvfb and openbox, as the end-to-end tests have them), for what only a
# window manager decides: which window is active once another is shown.
# The display and the window manager end with the test, whatever its outcome.
source "$(dirname "$0")/../e2e/e2e_lib.sh" "${1:?usage: $0 TEST [ARGUMENTS...]}" unused
shift

start_display
mkdir -p -m 700 "$WORK/runtime"
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/runtime" "$PROGRAM" "$@"
