#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12, as a new user runs them:
# a minimal bookworm made with debootstrap in a temporary folder, a user with
# sudo and nothing else, a clone of this repository's HEAD bound into the
# user's home, and in a chroot as that user
#
#   bash scripts/setup.sh && make check
#   bash scripts/setup.sh && make run      (served on loopback: no display there)
#
# Everything the chroot installs comes from the npm registry and the Debian
# bookworm sources this machine's apt already uses (/etc/apt/sources.list and
# /etc/apt/sources.list.d/*.sources; --mirror URI instead). Run as root on a Debian or Ubuntu machine (debootstrap is
# installed with apt-get when missing). It prints the time of each command and
# the closing lines of `make check`; the whole log is kept as
# /var/tmp/brevaan-fresh-check-DATE.log.
#
#   scripts/fresh-debian-check.sh [--jobs N] [--base DIR] [--keep] [--repo DIR] [--mirror URI]
#
#   --jobs N    build and test parallelism inside (default: nproc)
#   --base DIR  copy an untouched debootstrap of bookworm from DIR instead of
#               making a new one (for repeated runs)
#   --keep      leave the chroot in place afterwards
#   --repo DIR  the repository to clone (default: the one holding this script)
#   --mirror URI  a Debian archive for bookworm and bookworm-updates, for a
#               machine whose own sources have none (security updates then
#               from URI's sibling debian-security)
#
# The machine's own network trust goes along: where this machine reaches the
# registries through a TLS proxy whose CA it trusts (certificates in
# /usr/local/share/ca-certificates, NODE_EXTRA_CA_CERTS), the chroot trusts
# the same, as a new machine on this network would.
set -euo pipefail

jobs=$(nproc) base="" keep=0 repo="" mirror=""
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    --base) base=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --repo) repo=$2; shift 2 ;;
    --mirror) mirror=${2%/}; shift 2 ;;
    *) echo "usage: $0 [--jobs N] [--base DIR] [--keep] [--repo DIR] [--mirror URI]" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian-check: run as root (debootstrap, mount, chroot)" >&2; exit 2; }
repo=$(cd "${repo:-$(dirname "$0")/..}" && pwd)
commit=$(git -C "$repo" rev-parse HEAD)

# This machine's binary package sources as "URI SUITE COMPONENTS…" lines, from
# the one-line form of sources.list and the deb822 form of *.sources files
# (a stanza with "Enabled: no" left out).
apt_sources() {
  local f
  [ -f /etc/apt/sources.list ] && sed -E 's/#.*//; s/\[[^]]*\]//' /etc/apt/sources.list |
    awk '$1 == "deb" && NF >= 4 { line = $2; for (i = 3; i <= NF; i++) line = line " " $i; print line }'
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no")
          for (u in uris) for (s in suites) print uris[u] " " suites[s] " " comps
        delete uris; delete suites; types = ""; comps = ""; enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "") }
      key == "types" { types = $0 }
      key == "uris" { split($0, uris, " ") }
      key == "suites" { split($0, suites, " ") }
      key == "components" { comps = $0 }
      key == "enabled" { enabled = tolower($0) }
      END { flush() }' "$f"
  done
}
if [ -n "$mirror" ]; then
  sources="$mirror bookworm main
$mirror bookworm-updates main
${mirror%/*}/debian-security bookworm-security main"
else
  sources=$(apt_sources | awk '$2 ~ /^bookworm(-updates|-security|\/updates)?$/' | awk '!seen[$1 " " $2]++')
fi
archive=$(awk '$2 == "bookworm" { print $1; exit }' <<<"$sources")
[ -n "$archive" ] || {
  echo "fresh-debian-check: this machine's apt sources have no Debian bookworm archive; name one with --mirror URI" >&2
  exit 2
}

command -v debootstrap >/dev/null 2>&1 || {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null ||
    { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null; }
}

work=$(mktemp -d /var/tmp/brevaan-fresh-XXXXXX)
root=$work/root
log=$work/check.log
mounts=()
kill_inside() {
  # Whatever still runs inside (a server, an X server, a browser) was started here.
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "$pid" 2>/dev/null
  done
  return 0
}
cleanup() {
  kill_inside
  [ "$keep" -eq 1 ] || cp "$log" "/var/tmp/brevaan-fresh-check-$(date +%Y%m%d-%H%M).log" 2>/dev/null
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[$i]}" 2>/dev/null || true; done
  if [ "$keep" -eq 0 ]; then rm -rf "$work"; else echo "fresh-debian-check: left in $work"; fi
}
trap cleanup EXIT
mount_in() {  # mount_in TARGET MOUNT-ARGS...
  local target=$1; shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounts+=("$target")
}
say() { echo "fresh-debian-check: $*" | tee -a "$log"; }
now() { date +%s; }

t0=$(now)
if [ -n "$base" ]; then
  say "bookworm copied from $base"
  cp -a "$base" "$root"
else
  debootstrap --variant=minbase bookworm "$root" "$archive" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log" >&2; exit 1; }
  say "debootstrap bookworm in $(($(now) - t0)) s"
fi
awk '{ print "deb " $0 }' <<<"$sources" >"$root/etc/apt/sources.list"
rm -f "$root"/etc/apt/sources.list.d/*.sources
cp /etc/resolv.conf "$root/etc/resolv.conf"
# This network's CA, for Node.js (which reads no system store) and for
# ca-certificates once set-up installs it.
mkdir -p "$root/usr/local/share/ca-certificates"
network_ca=/usr/local/share/ca-certificates/this-network.crt
cat /usr/local/share/ca-certificates/*.crt ${NODE_EXTRA_CA_CERTS:+"$NODE_EXTRA_CA_CERTS"} 2>/dev/null \
  >"$root$network_ca" || true
[ -s "$root$network_ca" ] || network_ca=""
printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\tlocalhost ip6-localhost ip6-loopback\n' "$(hostname)" >"$root/etc/hosts"

mount_in "$root/proc" -t proc proc
mount_in "$root/sys" -t sysfs sysfs
mount_in "$root/dev" --bind /dev
mount_in "$root/dev/pts" --bind /dev/pts
mount_in "$root/dev/shm" -t tmpfs -o mode=1777 tmpfs

# A new machine's first user: sudo, and a home.
chroot "$root" /bin/bash -c '
  set -e
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends sudo >/dev/null
  id dev >/dev/null 2>&1 || useradd -m -s /bin/bash dev
  echo "dev ALL=(ALL) NOPASSWD:ALL" >/etc/sudoers.d/dev
  chmod 0440 /etc/sudoers.d/dev' >>"$log" 2>&1
uid=$(chroot "$root" id -u dev) gid=$(chroot "$root" id -g dev)

git clone -q --no-local "$repo" "$work/clone"
git -C "$work/clone" checkout -q "$commit"
chown -R "$uid:$gid" "$work/clone"
mount_in "$root/home/dev/brevaan" --bind "$work/clone"
say "clone of $commit, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), JOBS=$jobs"

as_user() {  # as_user COMMAND: a login shell's environment of the new user
  chroot "$root" /usr/sbin/runuser -u dev -- env -i HOME=/home/dev USER=dev LOGNAME=dev SHELL=/bin/bash \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 TERM=dumb JOBS="$jobs" ${network_ca:+NODE_EXTRA_CA_CERTS=$network_ca} \
    /bin/bash -c "cd ~/brevaan && $1"
}

status=0
t1=$(now)
as_user 'bash scripts/setup.sh && make check JOBS=$JOBS' >>"$log" 2>&1 || status=$?
t2=$(now)
say "bash scripts/setup.sh && make check: exit $status after $(((t2 - t1) / 60)) min $(((t2 - t1) % 60)) s, load $(cut -d' ' -f1-3 /proc/loadavg)"
grep -E '^check: ' "$log" | tail -2 | sed 's/^/fresh-debian-check: /'

# The other command: without a display `make run` serves the program on
# loopback and prints the address; its first line says it came up.
run_out=$work/run.out
( as_user 'bash scripts/setup.sh && exec make run' >"$run_out" 2>&1 ) &
run_pid=$!
served=""
for _ in $(seq 1 300); do
  served=$(grep -oE 'http://127\.0\.0\.1:[0-9]+/[^ ]*' "$run_out" | head -1 || true)
  [ -n "$served" ] && break
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 1
done
kill_inside
wait "$run_pid" 2>/dev/null || true
cat "$run_out" >>"$log"
if [ -n "$served" ]; then
  say "bash scripts/setup.sh && make run: served at ${served%%\?*}"
else
  say "bash scripts/setup.sh && make run: no address (see $log)"
  status=1
fi
du -sh "$work/clone" | sed 's/^/fresh-debian-check: disk of the clone after both: /' | tee -a "$log"
say "done in $((($(now) - t0) / 60)) min, exit $status"
exit "$status"
