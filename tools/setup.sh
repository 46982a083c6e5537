#!/usr/bin/env bash
# Installs the missing Debian packages of the named sets: "run" (building and
# running, tools/packages-run.txt) and "test" (what tests, benchmarks and
# packaging add, tools/packages-test.txt). With no set named, installs both.
# Uses apt-get directly as root, sudo otherwise.
set -euo pipefail
cd "$(dirname "$0")"
(($# > 0)) || set -- run test
lists=()
for set in "$@"; do
  case $set in
    run | test) lists+=("packages-$set.txt") ;;
    *) echo "usage: $0 [run] [test]" >&2; exit 2 ;;
  esac
done
mapfile -t wanted < <(cat "${lists[@]}" | grep -v -E '^\s*(#|$)')
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
