#!/usr/bin/env bash
# Runs every fuzz target of build-fuzz for SECONDS (default 60) on its seed corpus and dictionary.
# New inputs go to build-fuzz/fuzz-work/NAME, never into the tree; a crash fails the run and leaves its
# input in build-fuzz/fuzz-work/NAME-crashes. Usage: tests/fuzz/run.sh [SECONDS] [TARGET ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-60}"
shift || true
build="$root/build-fuzz"
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    targets=($(cd "$root/tests/fuzz/corpus" && ls))
fi
status=0
for t in "${targets[@]}"; do
    bin="$(find "$build" -type f -name "$t" -perm -u+x | head -1)"
    if [[ -z "$bin" ]]; then
        echo "fuzz: $t is not built (make fuzz)" >&2
        status=1
        continue
    fi
    work="$build/fuzz-work/$t"
    crashes="$build/fuzz-work/$t-crashes"
    mkdir -p "$work" "$crashes"
    args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/" -timeout=10 -rss_limit_mb=2048)
    [[ -f "$root/tests/fuzz/$t.dict" ]] && args+=(-dict="$root/tests/fuzz/$t.dict")
    echo "fuzz: $t for ${seconds}s"
    if ! ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$bin" "${args[@]}" "$work" "$root/tests/fuzz/corpus/$t" >"$build/fuzz-work/$t.log" 2>&1; then
        echo "fuzz: $t FAILED; see $build/fuzz-work/$t.log" >&2
        tail -40 "$build/fuzz-work/$t.log" >&2
        status=1
    else
        grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)" "$build/fuzz-work/$t.log" || true
    fi
done
exit $status
