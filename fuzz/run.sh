#!/usr/bin/env bash
# Builds the fuzz targets (if needed) and runs one of them.
#   fuzz/run.sh TARGET SECONDS [libFuzzer options...]   fuzz for SECONDS, one worker
#   fuzz/run.sh TARGET 0                                 only run the corpus through it, once
# TARGET: schemafile importline cadastrerecord updateinfo applinifile supplyrecord.
# New inputs go to a scratch folder (FUZZ_NEW, else a temporary one) with the corpus
# fuzz/corpus/TARGET as seed; a crash is written to FUZZ_ARTIFACTS (default: the current folder).
# The build folder is KORVALEN_FUZZ_BUILD_DIR, by default build-fuzz beside the sources
# (FUZZ_NO_BUILD=1: use it as it is).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALEN_FUZZ_BUILD_DIR:-$root/build-fuzz}
[ $# -ge 2 ] || { echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2; exit 2; }
target=$1 seconds=$2
shift 2

if [ -z "${FUZZ_NO_BUILD:-}" ]; then   # the tests find it built
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    fi
    cmake --build "$build" --target "fuzz_$target" -j2 >/dev/null
fi

corpus=$root/fuzz/corpus/$target
[ -d "$corpus" ] || { echo "no corpus for $target" >&2; exit 2; }
# Leaks count as faults; a sanitizer report ends the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
artifacts=${FUZZ_ARTIFACTS:-$PWD}/
if [ "$seconds" = 0 ]; then
    exec "$build/fuzz_$target" -runs=0 -artifact_prefix="$artifacts" "$@" "$corpus"
fi
new=${FUZZ_NEW:-}
if [ -z "$new" ]; then
    new=$(mktemp -d "${TMPDIR:-/tmp}/korvalen-fuzz-$target.XXXXXX")
    trap 'rm -rf "$new"' EXIT
fi
"$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$@" "$new" "$corpus"
