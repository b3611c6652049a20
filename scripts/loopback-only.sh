#!/usr/bin/env bash
# Runs a command so that nothing it starts (the devserver, Chromium) can reach
# an outside address unnoticed: a test that tried would fail.
#
#   loopback-only.sh COMMAND [ARG...]
#
# Where the machine allows one, the command runs in a network namespace of its
# own in which only the loopback interface is up, so an outside address can
# not even be resolved. As root the namespace is `unshare --net`; otherwise
# `unshare --net --map-root-user`.
#
# Where no namespace can be made (inside a chroot the kernel refuses new user
# namespaces; a machine may switch them off, or lack `ip`), or where
# BREVAAN_NETNS=off asks for it, the command runs on the machine's network and
# its sockets are watched instead: every 50 ms the TCP and UDP sockets with a
# peer outside loopback are looked up among the command's processes, and each
# one found is named at the end and fails the run. A connected socket that
# opens and closes between two looks escapes the watch, so the namespace is
# the stronger of the two; the first line says which one ran.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
if [ "$(id -u)" -eq 0 ]; then ns=(unshare --net); else ns=(unshare --net --map-root-user); fi
why=""
if [ "${BREVAAN_NETNS:-}" = off ]; then
  why="BREVAAN_NETNS=off"
elif ! command -v unshare >/dev/null 2>&1; then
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
echo "loopback-only: no network namespace here ($why); $* runs on the machine's network, its sockets watched"

# The machine's sockets with a peer outside loopback, one "INODE ADDRESS:PORT"
# a line (the kernel writes each address in hex, by 32-bit words in host byte
# order). Here and below the files go through cat: mawk stops at the first
# file it cannot open, and a machine without IPv6 has no tcp6 while a process
# may end between the listing of /proc and the reading of its stat.
outside_sockets() {
  cat /proc/net/tcp /proc/net/tcp6 /proc/net/udp /proc/net/udp6 2>/dev/null | awk 'function hex(h,   n, i) { n = 0; for (i = 1; i <= length(h); i++) n = n * 16 + index("0123456789ABCDEF", substr(h, i, 1)) - 1; return n }
    $1 != "sl" && $10 != 0 {
      split($3, peer, ":"); ip = peer[1]
      if (ip ~ /^0+$/) next
      if (length(ip) == 8) {
        if (substr(ip, 7, 2) == "7F") next
        printf "%s %d.%d.%d.%d:%d\n", $10, hex(substr(ip, 7, 2)), hex(substr(ip, 5, 2)),
          hex(substr(ip, 3, 2)), hex(substr(ip, 1, 2)), hex(peer[2])
        next
      }
      if (ip == "00000000000000000000000001000000") next
      if (substr(ip, 1, 24) == "0000000000000000FFFF0000" && substr(ip, 31, 2) == "7F") next
      addr = ""
      for (w = 0; w < 4; w++) {
        word = substr(ip, w * 8 + 1, 8)
        b = tolower(substr(word, 7, 2) substr(word, 5, 2) substr(word, 3, 2) substr(word, 1, 2))
        addr = addr (w ? ":" : "") substr(b, 1, 4) ":" substr(b, 5, 4)
      }
      printf "%s [%s]:%d\n", $10, addr, hex(peer[2])
    }'
}

# The process $1 and every process below it.
process_tree() {
  cat /proc/[0-9]*/stat 2>/dev/null | awk -v top="$1" '
    { line = $0; sub(/^.*\) /, "", line); split(line, f, " "); parent[$1] = f[2] }
    END { for (p in parent) { q = p
            for (hops = 0; hops < 64; hops++) {
              if (q == top) { print p; break }
              if (!(q in parent)) break
              q = parent[q]
            } } }
  '
}

"$@" &
cmd=$!
seen=$(mktemp)
trap 'rm -f "$seen"' EXIT
look() {
  local sockets pid link inode
  sockets=$(outside_sockets)
  [ -n "$sockets" ] || return 0
  for pid in $(process_tree "$cmd"); do
    for link in /proc/"$pid"/fd/*; do
      link=$(readlink "$link" 2>/dev/null) || continue
      case "$link" in socket:\[*\]) ;; *) continue ;; esac
      inode=${link#socket:[}; inode=${inode%]}
      awk -v i="$inode" -v p="$pid" -v c="$(cat /proc/"$pid"/comm 2>/dev/null)" \
        '$1 == i { print p " (" c ") to " $2 }' <<<"$sockets" >>"$seen"
    done
  done
}
while kill -0 "$cmd" 2>/dev/null; do
  look
  sleep 0.05
done
wait "$cmd"
status=$?
if [ -s "$seen" ]; then
  sort -u "$seen" | sed 's/^/loopback-only: a socket outside loopback: /' >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
