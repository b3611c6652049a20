#!/usr/bin/env bash
# The C++ lines a change touches, in the style of .clang-format (Google's, at
# 120 columns). A branch's change is every line it changed since it left main
# (the merge base), committed or not; lines it did not touch are never
# checked, so no file is reformatted as a whole. On main itself, or where
# there is no main to compare with (a fresh clone in CI), there is no change
# and nothing is checked.
#
#   scripts/check_format.sh [BASE]    BASE: the commit to compare with instead
#
# It checks the git checkout it is started in (ctest starts it in the
# source tree). Exit status: 0 when the changed lines are formatted (or there are none),
# 1 with the difference printed, 77 when clang-format is not installed.
set -euo pipefail

formatter=""
for f in clang-format-14 clang-format; do
  if command -v "$f" >/dev/null 2>&1; then
    formatter="$f"
    break
  fi
done
driver=""
for d in git-clang-format-14 git-clang-format; do
  if command -v "$d" >/dev/null 2>&1; then
    driver="$d"
    break
  fi
done
if [ -z "$formatter" ] || [ -z "$driver" ]; then
  echo "format: clang-format is not installed (scripts/setup.sh installs clang-format-14); nothing checked"
  exit 77
fi

if ! top="$(git rev-parse --show-toplevel 2>/dev/null)"; then
  echo "format: not a git checkout; nothing to check"
  exit 0
fi
cd "$top"

base="${1:-}"
if [ -z "$base" ]; then
  if ! git rev-parse -q --verify main >/dev/null; then
    echo "format: no main branch to compare with; nothing to check"
    exit 0
  fi
  base="$(git merge-base HEAD main 2>/dev/null || true)"
  if [ -z "$base" ]; then
    echo "format: the branch shares no history with main; nothing to check"
    exit 0
  fi
fi

out="$("$driver" --binary "$(command -v "$formatter")" --diff --extensions c,cc,cpp,h,hpp "$base" -- 2>&1)" || {
  echo "$out"
  exit 1
}
if printf '%s\n' "$out" | grep -q '^diff --git'; then
  echo "format: lines changed since $(git rev-parse --short "$base") differ from .clang-format's style:"
  printf '%s\n' "$out"
  echo "format: '$driver $(git rev-parse --short "$base")' formats them in place."
  exit 1
fi
echo "format: the lines changed since $(git rev-parse --short "$base") are formatted"
