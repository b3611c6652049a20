#!/usr/bin/env bash
# The closing lines of `make check`: what ran, what was skipped and why,
# read from the logs the test steps left in the folder given (build/check-logs).
#
#   check: 401 C++ tests, 412 UI unit tests, 41 e2e tests (in a network namespace with loopback only), 398 sanitizer tests, fuzz_json 1234567 runs in 61 s passed; skipped: …
#   check: 1252 passed, 0 failed, 3 skipped
#
# Where anything failed the first line begins with it, each failed test by
# name, and what did pass follows as "passed: …":
#
#   check: 1 C++ tests FAILED: InvoicesTest.NumbersWithoutAGap (Failed); passed: 400 C++ tests, …
#
# A stage that left no log, or a log without its result line, did not run:
# it is named under "NOT RUN", counts as a failure and the exit is non-zero.
# Only what a stage itself reports as skipped, with its reason, is a skip.
set -uo pipefail
logs=${1:-build/check-logs}

passed=0 failed=0 skipped=0
ran=() failures=() skips=() not_run=()
missing() {  # missing LABEL WHY
  not_run+=("$1 ($2)")
  failed=$((failed + 1))
}

# ctest: "100% tests passed, 0 tests failed out of 397", then the tests that
# did not run, each "NNN - Suite.Name (Skipped)", and under "The following
# tests FAILED:" each failed one as "NNN - Suite.Name (Failed)". Each skip's reason is the
# message GoogleTest printed, kept in the JUnit file beside the log.
ctest_part() {
  local label=$1 log=$2 xml=$3
  [ -f "$log" ] || { missing "$label" "no $log"; return; }
  local line total bad skip
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  [ -n "$line" ] || { missing "$label" "no result in $log"; return; }
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  skip=$(grep -cE '^\s*[0-9]+ - .* \(Skipped\)' "$log")
  passed=$((passed + total - bad - skip)) failed=$((failed + bad)) skipped=$((skipped + skip))
  ran+=("$((total - bad - skip)) $label tests")
  if [ "$bad" -gt 0 ]; then
    local names
    names=$(awk '/^The following tests FAILED:/ { inside = 1; next }
      inside && /^[ \t]*[0-9]+ - / { sub(/^[ \t]*[0-9]+ - /, ""); print; next }
      inside { inside = 0 }' "$log" | paste -sd',' - | sed 's/,/, /g')
    failures+=("$bad $label tests FAILED: ${names:-see $log}")
  fi
  local name reason
  while read -r name; do
    [ -n "$name" ] || continue
    reason=""
    if [ -f "$xml" ]; then
      # The test's output follows its testcase element; GoogleTest's skip
      # message is the line after "Skipped".
      reason=$(awk -v n="name=\"$name\"" '
        index($0, n) { inside = 1 }
        inside && /Skipped$/ { getline; sub(/^[ \t]+/, ""); print; exit }
        inside && /<\/testcase>/ { exit }' "$xml" | sed -e 's/&quot;/"/g' -e 's/&apos;/'"'"'/g' -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g')
    fi
    skips+=("$label $name (${reason:-see $log})")
  done < <(grep -E '^\s*[0-9]+ - .* \(Skipped\)' "$log" | sed -E 's/^\s*[0-9]+ - (.*) \(Skipped\).*/\1/')
}

# Vitest: "      Tests  412 passed | 3 skipped (415)"; each failed test once
# under "Failed Tests" as " FAIL  file > describe > name", a file that did
# not load as " FAIL  file [ file ]". The e2e suites say why they skip in a
# "[e2e] … skipped: reason" line.
vitest_part() {
  local label=$1 log=$2
  [ -f "$log" ] || { missing "$label" "no $log"; return; }
  local line p f s names
  line=$(sed -e 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^\s*Tests\s+[0-9]' | tail -1)
  names=$(sed -e 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^\s*FAIL\s' | sed -E 's/^\s*FAIL\s+//; s/\s+$//' |
    awk '!seen[$0]++' | paste -sd';' - | sed 's/;/; /g')
  if [ -z "$line" ] && [ -n "$names" ]; then
    # Every file failed before a test ran: no count, but the files by name.
    failed=$((failed + 1))
    failures+=("$label tests FAILED: $names")
    return
  fi
  [ -n "$line" ] || { missing "$label" "no result in $log"; return; }
  p=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
  f=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || echo 0)
  s=0
  for n in $(grep -oE '[0-9]+ (skipped|todo)' <<<"$line" | grep -oE '^[0-9]+'); do s=$((s + n)); done
  p=${p:-0} f=${f:-0} s=${s:-0}
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
  # The e2e run says first how it was kept on loopback (scripts/loopback-only.sh).
  local kept=""
  case "$(grep -m1 '^loopback-only: ' "$log")" in
    *"in a network namespace"*) kept=" (in a network namespace with loopback only)" ;;
    *"its sockets watched"*) kept=" (on the machine's network, its sockets watched)" ;;
  esac
  ran+=("$p $label tests$kept")
  [ "$f" -gt 0 ] && failures+=("$f $label tests FAILED: ${names:-see $log}")
  if [ "$s" -gt 0 ]; then
    local why
    why=$(grep -oE '\[e2e\] .* skipped: .*' "$log" | sed -E 's/^\[e2e\] //' | sort -u | paste -sd';' -)
    skips+=("$s $label tests (${why:-see $log})")
  fi
}

# libFuzzer ends a good run with "Done N runs in S second(s)"; one that found
# a fault says "ERROR: libFuzzer: …" or a sanitizer's "SUMMARY: …" and where
# it wrote the input ("Test unit written to ./crash-…").
fuzz_part() {
  local log=$1
  [ -f "$log" ] || { missing "fuzzing" "no $log"; return; }
  local done_line fault unit
  done_line=$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$log" | tail -1)
  fault=$(grep -m1 -oE '(ERROR: libFuzzer: .*|SUMMARY: [A-Za-z]+Sanitizer: .*)' "$log")
  if [ -n "$fault" ]; then
    unit=$(grep -m1 -oE 'Test unit written to .*' "$log" | sed -E 's/^Test unit written to //')
    failed=$((failed + 1))
    failures+=("fuzz_json FAILED: $fault${unit:+ (input: $unit)}")
  elif [ -n "$done_line" ]; then
    ran+=("fuzz_json $(sed -E 's/^Done ([0-9]+) runs in ([0-9]+) second.*/\1 runs in \2 s/' <<<"$done_line")")
  else
    missing "fuzzing" "no final line in $log"
    return
  fi
  local corpus
  corpus=$(grep -E '^fuzz: ' "$log" | tail -1 | sed -E 's/^fuzz: //')
  case "$corpus" in
    *without*) skips+=("fuzz seeds of the JSON conformance suite ($corpus)") ;;
  esac
}

ctest_part "C++" "$logs/cpp.log" "$logs/cpp.xml"
vitest_part "UI unit" "$logs/ui.log"
vitest_part "e2e" "$logs/e2e.log"
ctest_part "sanitizer" "$logs/asan.log" "$logs/asan.xml"
fuzz_part "$logs/fuzz.log"

passed_part=$(printf '%s, ' "${ran[@]}" | sed 's/, $//')
if [ ${#failures[@]} -eq 0 ] && [ ${#not_run[@]} -eq 0 ]; then
  summary="check: $passed_part passed"
else
  summary="check: "
  [ ${#failures[@]} -gt 0 ] && summary+="$(printf '%s; ' "${failures[@]}")"
  [ ${#not_run[@]} -gt 0 ] && summary+="NOT RUN: $(printf '%s; ' "${not_run[@]}" | sed 's/; $//'); "
  summary+="passed: ${passed_part:-nothing}"
fi
if [ ${#skips[@]} -gt 0 ]; then
  summary+="; skipped: $(printf '%s; ' "${skips[@]}" | sed 's/; $//')"
else
  summary+="; nothing skipped"
fi
echo "$summary"
echo "check: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
