#!/usr/bin/env bash
# Runs a test program on a private X server (Xvfb on a free display), on
# Qt's X11 platform: for what only a real window system shows.
#   on_x_display.sh PROGRAM [ARGS...]
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/pelk-x.XXXXXX")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 300); do grep -qs '^[0-9][0-9]*$' "$work/display" && break; sleep 0.1; done
grep -qs '^[0-9][0-9]*$' "$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$work/display")" QT_QPA_PLATFORM=xcb "$@"
