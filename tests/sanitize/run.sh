#!/usr/bin/env bash
# make check-sanitize: the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer, then the
# service tests under ThreadSanitizer. Reports go to a folder (forked orva-server children included);
# any report fails the run and is printed.
# `run.sh ci` is the reduced pass CI affords: the engine and net tests under AddressSanitizer +
# UndefinedBehaviorSanitizer, built in the fuzz build (build-fuzz/, `make fuzz`), whose libraries are
# already compiled with both sanitizers, so only the test binaries and what they add are compiled.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
jobs="${JOBS:-$(nproc)}"
part="${1:-all}"  # all | asan | tsan | ci
supp="$root/tests/sanitize"

# Prints every report in $1 and fails when there is any.
check_reports() {
    local dir="$1" what="$2"
    if compgen -G "$dir/*" >/dev/null; then
        echo "check-sanitize: $what reports:" >&2
        for f in "$dir"/*; do
            echo "---- $f" >&2
            cat "$f" >&2
        done
        return 1
    fi
    echo "check-sanitize: $what: no reports"
}

run_asan() {
    local build="$root/build-asan" logs="$root/build-asan/sanitizer-logs"
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DORVA_SANITIZE=address,undefined \
        -DORVA_BENCH=OFF >/dev/null
    # The build lists each test binary's cases; leaks are checked in the runs below, not there.
    ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j "$jobs" -- -k 0 || return 1
    rm -rf "$logs" && mkdir -p "$logs"
    export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1"
    local status=0
    (cd "$build" && ctest -j "$jobs" --output-on-failure --timeout 900 -LE window) || status=$?
    # Mesa unloads its GL driver before exit, which leaves its allocations without a module name;
    # preloading the driver keeps it mapped, so lsan.supp can name it.
    local dri
    dri="$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -1)"
    (cd "$build" && LD_PRELOAD="$dri" ctest -j "$jobs" --output-on-failure --timeout 900 -L window) || status=$?
    unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
    check_reports "$logs" "AddressSanitizer/UndefinedBehaviorSanitizer" || status=1
    return $status
}

run_tsan() {
    local build="$root/build-tsan" logs="$root/build-tsan/sanitizer-logs"
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DORVA_SANITIZE=thread -DORVA_BENCH=OFF \
        -DORVA_FRONT=OFF >/dev/null
    cmake --build "$build" -j "$jobs" --target services_room_tests services_room_redis_tests services_chat_tests \
        orva_services_http_tests orva_services_accounts_tests orva_services_accounts_process_tests orva-server || return 1
    rm -rf "$logs" && mkdir -p "$logs"
    local status=0
    (cd "$build/tests/services" &&
        TSAN_OPTIONS="log_path=$logs/tsan:suppressions=$supp/tsan.supp:halt_on_error=0:second_deadlock_stack=1" \
        ctest -j "$jobs" --output-on-failure --timeout 900) || status=$?
    check_reports "$logs" "ThreadSanitizer" || status=1
    return $status
}

run_ci() {
    local build="$root/build-fuzz" logs="$root/build-fuzz/sanitizer-logs"
    if [[ ! -f "$build/build.ninja" ]]; then
        echo "check-sanitize ci: no fuzz build in $build (make fuzz)" >&2
        return 1
    fi
    # Every test binary under tests/engine and tests/net, as the build declares them.
    local targets
    targets=($(ninja -C "$build" -t targets all | grep -oE '^tests/(engine|net)/[^:]*_tests(:| )' | tr -d ': '))
    ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j "$jobs" --target "${targets[@]}" || return 1
    rm -rf "$logs" && mkdir -p "$logs"
    local status=0 dir
    for dir in tests/engine tests/net; do
        (cd "$build/$dir" &&
            ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:detect_stack_use_after_return=1" \
            LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
            UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1" \
            ctest -j "$jobs" --output-on-failure --timeout 900 -LE window) || status=$?
    done
    check_reports "$logs" "AddressSanitizer/UndefinedBehaviorSanitizer (engine and net tests)" || status=1
    return $status
}

status=0
if [[ "$part" == ci ]]; then run_ci || status=1; fi
if [[ "$part" == all || "$part" == asan ]]; then run_asan || status=1; fi
if [[ "$part" == all || "$part" == tsan ]]; then run_tsan || status=1; fi
exit $status
