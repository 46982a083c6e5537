#!/usr/bin/env bash
# Installs the missing Debian packages of the named sets: "run" (building and
# running, tools/packages-run.txt) and "test" (what tests, benchmarks and
# packaging add, tools/packages-test.txt), or of a list file given by its
# path. With no set named, installs both. Uses apt-get directly as root, sudo
# otherwise.
#
# Says nothing when nothing is missing. Otherwise it says how many packages
# it installs and how much it downloads, shows apt's progress on one line
# that updates (on a terminal), and keeps apt's whole output in build/setup.log
# (the path is printed); on a failure it shows the log's last lines.
set -euo pipefail
cd "$(dirname "$0")"
(($# > 0)) || set -- run test
lists=()
for set in "$@"; do
  case $set in
    run | test) lists+=("packages-$set.txt") ;;
    */*) lists+=("$set") ;;
    *) echo "usage: $0 [run] [test] [LIST-FILE]" >&2; exit 2 ;;
  esac
done
mapfile -t wanted < <(cat "${lists[@]}" | grep -v -E '^\s*(#|$)')
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

mkdir -p ../build
log=$(realpath ../build)/setup.log
: >"$log"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
# apt's words are parsed below; another apt at work is waited for.
export LC_ALL=C DEBIAN_FRONTEND=noninteractive
apt_options=(-o DPkg::Lock::Timeout=600 --no-install-recommends)

# fail WHAT STATUS: what failed, the log's last lines and its path.
fail() {
  echo "setup.sh: $1 failed (status $2); the last lines of apt's output:" >&2
  tail -n 15 "$log" | sed 's/^/  /' >&2
  echo "setup.sh: apt's whole output is in $log" >&2
  exit "$2"
}

# plan: what apt would install, without installing (no root needed).
plan() { apt-get install --print-uris "${apt_options[@]}" "${missing[@]}" >"$log.plan" 2>&1; }

# update: fresh package lists, where the present ones do not know a package.
update() {
  echo "setup.sh: updating the package lists"
  echo "== apt-get update" >>"$log"
  "${sudo[@]}" apt-get update -q >>"$log" 2>&1 || fail "apt-get update" $?
}

# summary: "N packages (X to download, Y more on disk)" from apt's plan.
summary() {
  local count upgraded download disk
  count=$(sed -n -E 's/^.* ([0-9]+) newly installed.*$/\1/p' "$log.plan")
  upgraded=$(sed -n -E 's/^([0-9]+) upgraded, .* newly installed.*$/\1/p' "$log.plan")
  download=$(sed -n -E 's/^Need to get (.*) of archives\.$/\1/p' "$log.plan")
  disk=$(sed -n -E 's/^After this operation, (.*) of additional disk space will be used\.$/\1/p' "$log.plan")
  download=${download%%/*}  # "0 B/13.2 kB": the rest is in apt's cache
  echo -n "${count:-?} package$([[ ${count:-} == 1 ]] || echo s)"
  ((${upgraded:-0} == 0)) || echo -n " and $upgraded upgrades"
  echo " (${download:-nothing} to download, ${disk:-no} more on disk)"
}

# show_progress: apt's status lines (APT::Status-Fd, on standard output
# with apt's other words) become one line that updates on a terminal; the
# rest goes to the log.
show_progress() {
  local line kind percent message shown=0
  while IFS= read -r line; do
    case $line in
      dlstatus:* | pmstatus:*)
        IFS=: read -r kind _ percent message <<<"$line"
        [[ -t 1 ]] || continue
        printf '\r\033[K  %s %3.0f %%: %s' "$([[ $kind == dlstatus ]] && echo downloading || echo installing)" \
          "$percent" "${message:0:60}"
        shown=1
        ;;
      *) printf '%s\n' "$line" >>"$log" ;;
    esac
  done
  ((shown == 0)) || printf '\r\033[K'
}

# install: apt-get install with its progress on one line.
install() {
  echo "== apt-get install ${missing[*]}" >>"$log"
  "${sudo[@]}" apt-get install -y -q "${apt_options[@]}" -o APT::Status-Fd=1 "${missing[@]}" 2>&1 |
    show_progress
}

updated=0
if ! plan; then
  update
  updated=1
  plan || { cat "$log.plan" >>"$log"; rm -f "$log.plan"; fail "planning the install" 100; }
fi
cat "$log.plan" >>"$log"
echo "setup.sh: installing $(summary) for: ${missing[*]}"
rm -f "$log.plan"
echo "setup.sh: apt's output goes to $log"
status=0
install || status=$?
# Lists older than the archive name files it no longer has.
if ((status != 0 && updated == 0)); then
  update
  status=0
  install || status=$?
fi
((status == 0)) || fail "apt-get install" "$status"
echo "setup.sh: installed ${missing[*]}"
