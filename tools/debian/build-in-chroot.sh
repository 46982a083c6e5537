#!/usr/bin/env bash
# Run inside a fresh buildd chroot by tools/debian-build.sh: installs the
# source package's Build-Depends and nothing else, then builds it as an
# unprivileged user (Rules-Requires-Root: no), as Debian's builders do. The
# results go to /build/out.
#   build-in-chroot.sh DSC JOBS [DEB_BUILD_OPTIONS]
set -euo pipefail
dsc=$1 jobs=$2 options=${3:-}
cd "$(dirname "$dsc")"
export DEBIAN_FRONTEND=noninteractive
echo "== Build-Depends"
apt-get build-dep -y --no-install-recommends "./$(basename "$dsc")"
echo "== dpkg-buildpackage as nobody"
chown nobody:nogroup .
setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env bash -ec "
  dpkg-source -x $(basename "$dsc") src
  cd src
  DEB_BUILD_OPTIONS='parallel=$jobs $options' dpkg-buildpackage -us -uc"
mkdir out
mv ./*.deb ./*.changes ./*.buildinfo out/
