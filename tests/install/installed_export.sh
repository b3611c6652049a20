#!/usr/bin/env bash
# The installed program: `cmake --install` of the build folder into a new
# prefix, then the installed runner exports an invoice PDF with the
# typesetting helper installed beside it. Without that helper the export
# fails: an installed program never reaches back into the source tree.
#
#   installed_export.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/brevaan-install-XXXXXX")
runner_pid=
cleanup() {
  [ -n "$runner_pid" ] && kill "$runner_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/runner.err" ] && sed 's/^/runner: /' "$work/runner.err" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }
for f in bin/brevaan-invoke bin/brevaan-devserver share/brevaan/typeset/server.mjs \
         share/brevaan/typeset/node_modules share/applications/nl.tarvik.brevaan.desktop; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
programs=(brevaan-invoke brevaan-devserver)
if grep -q '^BREVAAN_GUI:BOOL=ON' "$build/CMakeCache.txt"; then
  [ -x "$prefix/bin/brevaan" ] || fail "not installed: bin/brevaan"
  programs+=(brevaan)
fi
# Stripped: no symbol table and no debug information (the build tree's keep them).
for p in "${programs[@]}"; do
  ! readelf -S "$prefix/bin/$p" | grep -qE '\.(debug_info|symtab) ' || fail "bin/$p is not stripped"
done

# Where set-up brought the pinned Node.js (the machine's own being too old),
# it is installed beside the helper and the program runs the helper with it:
# a too old node first on PATH is never started.
path_dirs=/usr/bin:/bin
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
if [ -x "$source_dir/scripts/node/node_modules/.bin/node" ]; then
  [ -x "$prefix/share/brevaan/node/bin/node" ] || fail "not installed: share/brevaan/node/bin/node"
  mkdir "$work/old-node"
  printf '#!/bin/sh\necho "node v18.20.4 cannot run the helper" >&2\nexit 1\n' >"$work/old-node/node"
  chmod +x "$work/old-node/node"
  path_dirs=$work/old-node:$path_dirs
fi

# A home of its own; nothing points the program at the source tree.
mkdir -p "$work/home" "$work/admin"
unset BREVAAN_TYPESET_DIR BREVAAN_NODE
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TMPDIR=$work \
       PATH=$path_dirs LANG=C.UTF-8
cd "$work"

# One request at a time; prints the answer line.
start_runner() {
  coproc RUNNER { exec "$prefix/bin/brevaan-invoke" --vendor-url=https://127.0.0.1:9 \
                    --font-repository-url=https://127.0.0.1:9 2>>"$work/runner.err"; }
  runner_pid=$RUNNER_PID
}
ask() {
  printf '%s\n' "$1" >&"${RUNNER[1]}"
  local line
  IFS= read -r -t 120 line <&"${RUNNER[0]}" || fail "no answer to $1"
  printf '%s\n' "$line"
}
ok() {  # the answer's first "id" string inside "ok"
  local a
  a=$(ask "$1")
  case "$a" in *'"ok":'*) ;; *) fail "$1 answered $a" ;; esac
  grep -oE '"ok":\{"id":"[^"]*"' <<<"$a" | sed -E 's/.*"id":"([^"]*)"/\1/'
}
stop_runner() {
  eval "exec ${RUNNER[1]}>&-"
  wait "$runner_pid" || fail "the runner ended with $?"
  runner_pid=
}

start_runner
ask '{"id":1,"cmd":"initialize_onboarding","args":{"dataPath":"'"$work"'/admin","company":{"name":"Installatie BV","address":"Straat 1"}}}' >/dev/null
ask '{"id":2,"cmd":"reinitialize_database","args":{}}' >/dev/null
company=$(ok '{"id":3,"cmd":"get_company","args":{}}')
[ -n "$company" ] || fail "no company"
business=$(ok '{"id":4,"cmd":"create_business","args":{"business":{"id":"","company_id":"'"$company"'","name":"Klant Ede","payment_term":14,"is_customer":true,"is_supplier":false,"is_active":true,"created_at":""}}}')
[ -n "$business" ] || fail "no business"
made=$(ask '{"id":5,"cmd":"create_invoice_with_lines","args":{"request":{"invoice":{"id":"","company_id":"'"$company"'","business_id":"'"$business"'","invoice_number":"","invoice_date":"2026-03-02","due_date":"2026-03-16","status":"draft","subtotal":10000,"vat_total":2100,"total":12100,"created_at":""},"lines":[{"description":"Installatiewerk","quantity":1,"unit_price":10000,"vat_rate":21,"total":0}]}}}')
invoice=$(grep -oE '"ok":\{"id":"[^"]*"' <<<"$made" | sed -E 's/.*"id":"([^"]*)"/\1/')
number=$(grep -oE '"invoice_number":"[^"]*"' <<<"$made" | sed -E 's/.*:"([^"]*)"/\1/')
[ -n "$invoice" ] && [ -n "$number" ] || fail "create_invoice_with_lines answered $made"

answer=$(ask '{"id":6,"cmd":"export_invoice_pdf","args":{"invoiceId":"'"$invoice"'","path":"'"$work"'/factuur.pdf"}}')
[ "$answer" = '{"id":6,"ok":"'"$work"'/factuur.pdf"}' ] || fail "export answered $answer"
pdfinfo "$work/factuur.pdf" | grep -qE '^Pages: +1$' || fail "not a one-page PDF"
text=$(pdftotext -layout "$work/factuur.pdf" -)
for want in FACTUUR "$number" "Klant Ede" Installatiewerk "121,00"; do
  grep -qF -- "$want" <<<"$text" || fail "the PDF lacks '$want'"
done
stop_runner

# The same program without its installed helper: the export fails, so the
# PDF above came from the prefix and nothing else was within reach.
rm -rf "$prefix/share/brevaan/typeset"
start_runner
answer=$(ask '{"id":7,"cmd":"export_invoice_pdf","args":{"invoiceId":"'"$invoice"'","path":"'"$work"'/zonder.pdf"}}')
case "$answer" in
  '{"id":7,"err":'*) ;;
  *) fail "without the installed helper the export answered $answer" ;;
esac
[ ! -e "$work/zonder.pdf" ] || fail "a PDF was written without the helper"
stop_runner
echo "installed runner exported $number as a PDF from $prefix"
