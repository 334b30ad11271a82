#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang) and runs each one briefly over its
# seed corpus and its saved crash inputs, then prints how many inputs each one executed.
# A crash fails the script; its input is left under build/fuzz/artifacts/<target>/ and
# belongs in tests/fuzz/regressions/<target>/ once understood, where the ordinary test
# suite replays it.
# Usage: scripts/test-fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
targets=(resultpage textrules encoding cookiebridge requestheaders thunderlink version)

echo "== fuzz: configure and build" >&2
cmake --preset fuzz -DMAGROVE_WERROR=ON >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build=build/fuzz
summary=()
failed=0
for target in "${targets[@]}"; do
  # New inputs the fuzzer finds go to a scratch folder, never into the repository's corpus.
  scratch=$build/corpus-scratch/$target
  artifacts=$build/artifacts/$target
  rm -rf "$scratch"
  mkdir -p "$scratch" "$artifacts"
  log=$build/fuzz-$target.log
  echo "== fuzz: $target (${seconds}s)" >&2
  # -timeout: one input may take at most 10 s; -malloc_limit_mb: no single allocation of a
  # page, text or cookie may come near this.
  if "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=512 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$scratch" "tests/fuzz/corpus/$target" "tests/fuzz/regressions/$target" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed=1
    grep -E 'ERROR|broken promise|SUMMARY|Test unit written' "$log" >&2 || tail -n 20 "$log" >&2
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  summary+=("$(printf '%-16s %10s executions  %s' "$target" "${runs:-?}" "$status")")
done

echo "== fuzz: executions per target (${seconds}s each)" >&2
printf '%s\n' "${summary[@]}" >&2
if [ "$failed" -ne 0 ]; then
  echo "== fuzz: a target failed; see build/fuzz/fuzz-<target>.log and build/fuzz/artifacts/" >&2
  exit 1
fi
echo "== fuzz: all targets passed" >&2
