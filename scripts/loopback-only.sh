#!/usr/bin/env bash
# Runs a command in a network namespace of its own in which only the loopback
# interface is up, so nothing it starts (the devserver, Chromium) can reach
# or even resolve an outside address: a test that tried would fail.
#
#   loopback-only.sh COMMAND [ARG...]
#
# As root the namespace is `unshare --net`; otherwise `unshare --net
# --map-root-user`. Where no namespace can be made (inside a chroot the kernel
# refuses new user namespaces; a machine may switch them off, or lack `ip`),
# the command runs as it is and the first line says why.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
if [ "$(id -u)" -eq 0 ]; then ns=(unshare --net); else ns=(unshare --net --map-root-user); fi
why=""
if ! command -v unshare >/dev/null 2>&1; then
  why="no unshare"
elif ! command -v ip >/dev/null 2>&1; then
  why="no ip (iproute2)"
elif ! why=$("${ns[@]}" ip link set lo up 2>&1); then
  why="${ns[*]} refused: ${why:-no reason given}"
else
  why=""
fi
if [ -z "$why" ]; then
  echo "loopback-only: $* in a network namespace with loopback only"
  exec "${ns[@]}" /bin/sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
echo "loopback-only: no network namespace here ($why); $* runs on the machine's network"
exec "$@"
