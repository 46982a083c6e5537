#!/usr/bin/env bash
# Makes the Debian source package from the files of the source tree (those
# git tracks or would track: no build output) with dpkg-source, as a
# maintainer makes it, and checks it with lintian: no error, no warning.
# tools/debian-build.sh goes on from here to build it in a fresh chroot.
#   source_package_check.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in git dpkg-source dpkg-parsechangelog lintian; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh test installs it)"
done

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -SVersion)
tree=$work/pelk-vorna-$version
rm -rf "$work" && mkdir -p "$tree"
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  (cd "$source_dir" && xargs -0 tar -c --no-recursion --ignore-failed-read) | tar -x -C "$tree"
echo "== dpkg-source -b in $work"
(cd "$work" && dpkg-source -b "pelk-vorna-$version") || fail "dpkg-source -b"
# Lintian says that running as root is not recommended, and checks all the same.
echo "== lintian (informational tags are listed, not failed)"
lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 \
  "$work/pelk-vorna_$version.dsc" || fail "lintian reports errors or warnings"
echo "source package checks passed"
