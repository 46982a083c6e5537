#!/usr/bin/env bash
# tools/setup.sh with the real apt-get, in ways that leave the machine's
# packages as they are: a list of installed packages (nothing printed), a
# package no archive has (the failure shows the log's last lines and its
# path), and, as root, a small package not installed, with apt told to print
# its calls of dpkg instead of making them (Debug::pkgDPkgPM) and to keep the
# download here: what will be installed, the progress line, and apt's whole
# output in the log.
#   setup_check.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
readonly SKIP=77

fail() { echo "FAIL: $*" >&2; exit 1; }

# A copy of the script beside a build folder of its own, so that the log of
# a real setup in the clone is left alone.
rm -rf "$work"
mkdir -p "$work/tools"
cp "$source_dir/tools/setup.sh" "$work/tools/"
setup=$work/tools/setup.sh
log=$work/build/setup.log
list() { printf '%s\n' "$@" >"$work/list.txt"; }

echo "== installed packages: nothing printed"
list bash dpkg
output=$("$setup" "$work/list.txt" 2>&1) || fail "exit status $? for installed packages: $output"
[[ -z $output ]] || fail "installed packages, yet setup.sh printed: $output"
[[ ! -e $log ]] || fail "installed packages, yet setup.sh wrote $log"

if [[ $(id -u) -ne 0 ]] && ! sudo -n true 2>/dev/null; then
  echo "SKIP: the rest needs root or sudo without a password"
  exit "$SKIP"
fi

echo "== a package no archive has: the failure, the log's tail and its path"
unknown=pelk-vorna-no-such-package
list bash "$unknown"
status=0
"$setup" "$work/list.txt" >"$work/out" 2>"$work/err" || status=$?
cat "$work/out" "$work/err"
((status != 0)) || fail "an unknown package, yet exit status 0"
grep -qxF "  $(tail -n 1 "$log")" "$work/err" || fail "the log's last line is not shown"
grep -qF "apt's whole output is in $log" "$work/err" || fail "the log's path is not shown"
# Where the lists cannot be updated (no network, another apt at work), that
# is the failure shown; otherwise it is apt's own word on the package.
if ! grep -qF "apt-get update failed" "$work/err"; then
  grep -qF "E: Unable to locate package $unknown" "$work/err" || fail "apt's error is not shown"
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: the install without dpkg needs root (sudo drops APT_CONFIG)"
  exit "$SKIP"
fi
small=sl
if [[ $(dpkg-query -W -f='${Status}' "$small" 2>/dev/null || true) == "install ok installed" ]]; then
  echo "SKIP: $small is installed here"
  exit "$SKIP"
fi
echo "== $small, not installed: what comes, one progress line, the whole output in the log"
mkdir -p "$work/archives/partial"
cat >"$work/apt.conf" <<CONF
Debug::pkgDPkgPM "true";
Dir::Cache::Archives "$work/archives/";
CONF
list "$small"
# On a terminal, as a user runs it: the progress line updates there.
status=0
APT_CONFIG=$work/apt.conf script -qec "'$setup' '$work/list.txt'" /dev/null >"$work/tty" || status=$?
if ((status != 0)) && grep -qE 'Temporary failure resolving|Could not connect|Network is unreachable' "$log"; then
  echo "SKIP: no archive is reachable"; exit "$SKIP"
fi
tr '\r' '\n' <"$work/tty"
((status == 0)) || fail "exit status $status"

# The sizes apt's index gives: the archive in bytes, installed in KiB; apt
# speaks in kB of 1000 bytes with three figures.
size=$(apt-cache show --no-all-versions "$small" | sed -n 's/^Size: //p')
installed=$(apt-cache show --no-all-versions "$small" | sed -n 's/^Installed-Size: //p')
in_kB() { awk -v bytes="$1" 'BEGIN { printf "%.1f kB", bytes / 1000 }'; }
expected="setup.sh: installing 1 package ($(in_kB "$size") to download, $(in_kB $((installed * 1024))) more on disk) for: $small"
lines=$(tr -d '\r' <"$work/tty")
[[ $(sed -n 1p <<<"$lines") == "$expected" ]] || fail "first line is not: $expected"
[[ $(sed -n 2p <<<"$lines") == "setup.sh: apt's output goes to $log" ]] || fail "the log's path is not the second line"
grep -q $'\r\e\\[K  downloading 100 %' "$work/tty" || fail "no progress line reached 100 %"
(($(wc -l <"$work/tty") == 3)) || fail "$(wc -l <"$work/tty") lines printed, not 3"
[[ $(sed -n '$p' <<<"$lines") == *"setup.sh: installed $small" ]] || fail "no last line"
grep -qE "^Get:1 .* $small " "$log" || fail "the log lacks apt's download"
grep -qE "dpkg .*--unpack .*/${small}_" "$log" || fail "the log lacks apt's call of dpkg"
! grep -qE '^(dlstatus|pmstatus):' "$log" || fail "the progress lines went to the log"
[[ $(dpkg-query -W -f='${Status}' "$small" 2>/dev/null || true) != "install ok installed" ]] ||
  fail "$small got installed"
echo "PASS: nothing printed when nothing is missing; 3 lines for an install; the failure's tail and log"
