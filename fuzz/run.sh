#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on a seed corpus made from the
# JSON conformance suite and a few command requests.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
suite="${BREVAAN_SHARED_DIR:-$here/../../shared}/testdata/json-test-suite/test_parsing"
if [ -d "$suite" ]; then
  cp -f "$suite"/* "$corpus"/
  echo "fuzz: seeds from fuzz/seeds and the JSON conformance suite in $suite"
else
  echo "fuzz: seeds from fuzz/seeds only, without the JSON conformance suite ($suite not found)"
fi
cp -f "$here"/seeds/* "$corpus"/
"$build/fuzz/fuzz_json" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus"
