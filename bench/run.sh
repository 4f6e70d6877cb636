#!/usr/bin/env bash
# Runs the benchmarks: bench/run.sh [ROWS]
# Builds first, then measures on a fresh database, embedded and through a private Firebird
# server on loopback that it starts and stops itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALEN_BUILD_DIR:-$root/build}
rows=${1:-100000}

"$root/scripts/install-deps.sh" test
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j2 >/dev/null

export FBT_DIR=$(mktemp -d /tmp/korvalen-bench.XXXXXX)
export FBT_PORT=${FBT_PORT:-3157}
export FBT_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
cleanup() { "$root/scripts/test-server.sh" stop >/dev/null || true; rm -rf "$FBT_DIR"; }
trap cleanup EXIT

"$root/database/build.sh" "$FBT_DIR/embedded.fdb" >/dev/null
"$root/database/build.sh" "$FBT_DIR/data/tcp.fdb" >/dev/null
"$root/scripts/test-server.sh" start >/dev/null

echo "One prepared 40-column INSERT, reused in one transaction:"
ISC_USER=SYSDBA "$build/bench/insert_rate" "$FBT_DIR/embedded.fdb" "$rows" | sed 's/^/  embedded  /'
ISC_USER=SYSDBA ISC_PASSWORD=$FBT_PASSWORD "$build/bench/insert_rate" "127.0.0.1/$FBT_PORT:$FBT_DIR/data/tcp.fdb" "$rows" \
    | sed 's/^/  TCP       /'

echo
echo "A year of 200 000 records in the annuality workspace (each way in a process of its own):"
"$root/database/build.sh" "$FBT_DIR/large.fdb" >/dev/null
"$build/bench/large_year" populate "$FBT_DIR/large.fdb" 200000 >/dev/null 2>&1
for mode in lazy all; do
    "$build/bench/large_year" open "$FBT_DIR/large.fdb" $mode 2>/dev/null | sed 's/^/  /'
done

echo
echo "The supply files of that year against a plain fetch of the same rows:"
"$build/bench/supply_rate" "$FBT_DIR/large.fdb" | sed 's/^/  /'
