#!/bin/sh
# A customize hook for mmdebstrap ($1 is the chroot's root). Debian 12's
# mmdebstrap (1.3.5) mounts the chroot's /dev/pts with uid=5 where gid=5 (the
# tty group) is meant, so every new pseudo-terminal belongs to user 5 with
# mode 620: a build run as an unprivileged user, as Debian's builders run it,
# cannot open the terminals it makes itself (EACCES), and the tests of the
# serial port, which use them as the device, fail. A new devpts mounted
# there with gid=5 gives each new terminal to the process that made it, as on
# any system (a remount cannot drop uid=). mmdebstrap unmounts it at the end
# as it would have unmounted its own.
# Once mmdebstrap mounts /dev/pts without uid=5 this hook does nothing, and it
# can go.
set -eu
pts="$1/dev/pts"
if grep -qE "^[^ ]+ $pts devpts [^ ]*uid=5," /proc/self/mounts; then
  umount "$pts"
  mount -t devpts -o noexec,nosuid,gid=5,mode=620,ptmxmode=666 none "$pts"
  echo "mounted a devpts with gid=5 instead of uid=5 on $pts"
fi
