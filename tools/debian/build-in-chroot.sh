#!/usr/bin/env bash
# Run inside a fresh buildd chroot by tools/debian-build.sh: installs the
# source package's Build-Depends and nothing else, then builds it as an
# unprivileged user (Rules-Requires-Root: no), as Debian's builders do. The
# results (the source package made anew, as
# dpkg-buildpackage does) go to /build/out.
#   build-in-chroot.sh DSC [DEB_BUILD_OPTIONS]
set -euo pipefail
dsc=$1 options=${2:-}
cd "$(dirname "$dsc")"
export DEBIAN_FRONTEND=noninteractive
echo "== Build-Depends"
apt-get build-dep -y --no-install-recommends "./$(basename "$dsc")"
echo "== dpkg-buildpackage as nobody in /build/work"
mkdir /build/work /build/out
chown nobody:nogroup /build/work
setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env bash -ec "
  cd /build/work
  dpkg-source -x $PWD/$(basename "$dsc") src
  cd src
  DEB_BUILD_OPTIONS='$options' dpkg-buildpackage -us -uc"
rm -r /build/work/src
mv /build/work/* /build/out/
