#!/usr/bin/env bash
# Builds the Debian package as a user would (release preset, cpack) in WORK,
# and checks it and its metadata with Debian's own tools: lintian with no
# error and no warning, the AppStream data and the desktop entry as
# installed, and one version everywhere the package states one.
#   package_check.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
build=$work/release
root=$work/root

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli desktop-file-validate; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh test installs it)"
done

echo "== release build in $build"
(cd "$source_dir" && cmake --preset release -B "$build" >/dev/null)
cmake --build "$build" -j4 >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
echo "== $deb"

# Lintian says that running as root is not recommended, and checks all the same.
echo "== lintian (informational tags are listed, not failed)"
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" ||
  fail "lintian reports errors or warnings"

rm -rf "$root"
dpkg-deb -x "$deb" "$root"
echo "== appstreamcli validate-tree"
appstreamcli validate-tree --no-net "$root" || fail "the AppStream data does not validate"
echo "== desktop-file-validate"
for entry in "$root"/usr/share/applications/*.desktop; do
  out=$(desktop-file-validate "$entry") || fail "desktop-file-validate: $out"
  [[ -z $out ]] || fail "desktop-file-validate has remarks: $out"
done

echo "== one version"
version=$(dpkg-deb -f "$deb" Version)
[[ $(zcat "$root/usr/share/doc/pelk-vorna/changelog.gz" | head -1) == "pelk-vorna ($version) "* ]] ||
  fail "the changelog's latest entry is not version $version"
grep -q "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml ||
  fail "the AppStream data has no release $version"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  zcat "$page" | grep -q "^\.TH .* \"pelk-vorna $version\"" || fail "$page is not of version $version"
done
echo "package checks passed"
