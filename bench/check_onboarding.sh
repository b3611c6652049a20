#!/usr/bin/env bash
# check_onboarding on a set-up home beside a fresh one: 10,000 calls through
# one brevaan-invoke, the wall time of each run (best of 3) and the system
# calls per call (strace -c over a run of 1,000 calls, the start's own calls
# taken off by a run without requests).
#
#   bench/check_onboarding.sh [BUILD_DIR] [BEFORE_RUNNER]
set -euo pipefail
build=${1:-build}
runners=("$build/brevaan-invoke")
[ -n "${2:-}" ] && runners+=("$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
flags=(--vendor-url=https://127.0.0.1:9 --font-repository-url=https://127.0.0.1:9)
requests() { for ((i = 0; i < $1; i++)); do echo "{\"id\":$i,\"cmd\":\"check_onboarding\",\"args\":{}}"; done; }
requests 10000 > "$tmp/r10000"; requests 1000 > "$tmp/r1000"; : > "$tmp/r0"
home() {  # a home folder: fresh, or set up by the runner itself
  local h="$tmp/$1"; mkdir -p "$h/home"
  if [ "$2" = setup ]; then
    echo "{\"id\":1,\"cmd\":\"initialize_onboarding\",\"args\":{\"dataPath\":\"$h/adm\",\"company\":{\"name\":\"Bench\"}}}" |
      env -i HOME="$h/home" XDG_CONFIG_HOME="$h/config" XDG_DATA_HOME="$h/data" TMPDIR="$h" PATH=/usr/bin:/bin \
        "${runners[0]}" "${flags[@]}" > /dev/null
    sleep 1  # the files stand still, as they do between two screens
  fi
}
run() {  # runner home input
  local h="$tmp/$2"
  env -i HOME="$h/home" XDG_CONFIG_HOME="$h/config" XDG_DATA_HOME="$h/data" TMPDIR="$h" PATH=/usr/bin:/bin \
    "${@:4}" "$1" "${flags[@]}" < "$3" > /dev/null
}
home fresh fresh; home setup setup
printf '%-40s %-8s %12s %16s\n' runner home "10,000 calls" "syscalls/call"
for r in "${runners[@]}"; do
  for h in fresh setup; do
    best=""
    for k in 1 2 3; do
      s=$(date +%s%N); run "$r" $h "$tmp/r10000"; e=$(date +%s%N)
      t=$(( (e - s) / 1000000 )); [ -z "$best" ] || [ "$t" -lt "$best" ] && best=$t
    done
    count() { run "$r" $h "$1" strace -f -c -o "$tmp/trace"; awk '$NF == "total" {print $(NF-2)}' "$tmp/trace"; }
    with=$(count "$tmp/r1000"); without=$(count "$tmp/r0")
    printf '%-40s %-8s %9d ms %16.1f\n' "$r" $h "$best" "$(echo "($with - $without) / 1000" | bc -l)"
  done
done
