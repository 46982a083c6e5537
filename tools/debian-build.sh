#!/usr/bin/env bash
# Builds the Debian source and binary packages as Debian's builders do, and
# checks them:
#  1. the source package, by dpkg-source -b from a clean export of the
#     committed tree (git archive), so nothing untracked gets in;
#  2. the binary packages in a fresh minimal Debian 12 chroot (mmdebstrap
#     --variant=buildd: essential packages and build-essential only) that
#     gets the .dsc's Build-Depends and nothing else, built by
#     dpkg-buildpackage as an unprivileged user, its build-time tests run;
#  3. lintian on the .changes: no error, no warning (informational tags are
#     listed);
#  4. the binary package installed by apt in a second fresh chroot: its
#     files, its AppStream data and desktop entry validated there, and its
#     autopkgtest run there by autopkgtest itself.
# The chroots take the Debian mirror from this machine's own apt sources, and
# leave nothing behind (mmdebstrap builds them in a temporary folder).
#   tools/debian-build.sh [REVISION [OUT_DIR]]
# REVISION defaults to HEAD, OUT_DIR to build/debian; the packages and the
# logs of each step end up in OUT_DIR. DEB_BUILD_OPTIONS is passed on to the
# build (parallel=N for N jobs; as many as there are cores unless given).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
revision=${1:-HEAD}
out=$(mkdir -p "${2:-$repo/build/debian}" && cd "${2:-$repo/build/debian}" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $(date +%T) $*"; }
for tool in git mmdebstrap dpkg-source dpkg-parsechangelog lintian apt-get; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh test installs it)"
done

# The Debian 12 suites this machine's apt takes packages from, as one-line
# sources: "deb URI SUITE COMPONENT".
debian_sources() {
  apt-get indextargets --format '$(SITE) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
    awk '$2 ~ /^bookworm(-updates|-security)?$/ && $3 == "main" { print "deb " $0 }' | sort -u
}
mapfile -t mirrors < <(debian_sources)
((${#mirrors[@]} > 0)) || fail "this machine's apt sources name no Debian 12 (bookworm) suite"

# fresh_chroot VARIANT LOG HOOK...: a new Debian 12 chroot of VARIANT, with
# each HOOK run in it as a customize hook ($1 is its root), then thrown away.
fresh_chroot() {
  local variant=$1 log=$2 hooks=() hook
  shift 2
  for hook in "$@"; do hooks+=(--customize-hook="$hook"); done
  mmdebstrap --variant="$variant" "${hooks[@]}" bookworm /dev/null "${mirrors[@]}" \
    >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "chroot step failed (log: $log)"; }
}

rm -rf "$out"/source "$out"/*.deb "$out"/*.dsc "$out"/*.tar.* "$out"/*.changes "$out"/*.buildinfo
step "source package from $revision"
mkdir -p "$out/source"
version=$(git -C "$repo" show "$revision:debian/changelog" | dpkg-parsechangelog -l- -SVersion)
git -C "$repo" archive --prefix="pelk-vorna-$version/" "$revision" | tar -x -C "$out/source"
(cd "$out/source" && dpkg-source -b "pelk-vorna-$version" >"$out/source.log" 2>&1) ||
  { cat "$out/source.log" >&2; fail "dpkg-source -b"; }
dsc=pelk-vorna_$version.dsc
cp "$out/source/$dsc" "$out/source/pelk-vorna_$version.tar.xz" "$out/"

build_options=${DEB_BUILD_OPTIONS:-}
[[ $build_options == *parallel=* ]] || build_options+=" parallel=$(nproc)"

# The build chroot gets the source package and build-in-chroot.sh, which
# builds it there as a builder does.
step "binary packages in a fresh buildd chroot (log: $out/build.log)"
fresh_chroot buildd "$out/build.log" \
  'mkdir -p "$1/build/in"' \
  "$repo/tools/debian/devpts-owner-workaround.sh" \
  "copy-in $repo/tools/debian/build-in-chroot.sh $out/$dsc $out/pelk-vorna_$version.tar.xz /build/in" \
  "chroot \"\$1\" bash /build/in/build-in-chroot.sh /build/in/$dsc '$build_options'" \
  "sync-out /build/out $out"
grep -E '^[0-9]+% tests passed|tests passed, ' "$out/build.log" || echo "(no tests ran in the build)"

changes=$out/pelk-vorna_${version}_$(dpkg --print-architecture).changes
[[ -f $changes ]] || fail "the build made no $changes"
step "lintian $changes"
# Lintian says that running as root is not recommended, and checks all the same.
lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 "$changes" \
  >"$out/lintian.log" 2>&1 || { cat "$out/lintian.log" >&2; fail "lintian reports errors or warnings"; }
grep -v 'running with root privileges' "$out/lintian.log" || echo "(no tags)"

# The install chroot gets the packages and check-install.sh, which installs
# the binary package there, checks its files and runs its autopkgtest.
step "install in a fresh chroot (log: $out/install.log)"
deb=pelk-vorna_${version}_$(dpkg --print-architecture).deb
fresh_chroot apt "$out/install.log" \
  "copy-in $repo/tools/debian/check-install.sh $out/$deb $out/$dsc $out/pelk-vorna_$version.tar.xz /tmp" \
  "chroot \"\$1\" bash /tmp/check-install.sh /tmp/$deb /tmp/$dsc"
grep -E '^holds |^installed-reading |^PASS|Validation was successful|^desktop entry valid' "$out/install.log" | awk '!seen[$0]++' || true
step "done: $out"
