#!/usr/bin/env bash
# Run inside a fresh chroot by tools/debian-build.sh: installs the binary
# package with apt (its Depends from the archive), checks that it holds what
# a user needs, validates its AppStream data and desktop entry with Debian's
# tools, and runs the source package's autopkgtest against it.
#   check-install.sh DEB DSC
set -euo pipefail
deb=$1 dsc=$2
export DEBIAN_FRONTEND=noninteractive
metainfo=/usr/share/metainfo/org.pelk_vorna.PelkVorna.metainfo.xml
desktop=/usr/share/applications/pelk-vorna.desktop
files=(/usr/bin/pelk-vorna /usr/bin/pelk-vorna-sim
  /usr/share/man/man1/pelk-vorna.1.gz /usr/share/man/man1/pelk-vorna-sim.1.gz
  "$desktop" "$metainfo" /usr/share/icons/hicolor/scalable/apps/pelk-vorna.svg
  /usr/share/doc/pelk-vorna/copyright /usr/share/doc/pelk-vorna/changelog.gz)

echo "== apt-get install $deb"
apt-get install -y --no-install-recommends "$deb"
for file in "${files[@]}"; do
  [[ -s $file ]] || { echo "FAIL: the package lacks $file"; exit 1; }
  echo "holds $file"
done
pelk-vorna-sim --version

echo "== validators and autopkgtest"
apt-get install -y --no-install-recommends appstream desktop-file-utils autopkgtest
appstreamcli validate --no-net --pedantic "$metainfo"
remarks=$(desktop-file-validate "$desktop")
[[ -z $remarks ]] || { echo "FAIL: desktop-file-validate: $remarks"; exit 1; }
echo "desktop entry valid"
autopkgtest "$deb" "$dsc" -- null
