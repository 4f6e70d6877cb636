#!/usr/bin/env bash
# Installs what is missing, builds, starts a private Firebird server, runs every test with
# ctest, stops the server. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALEN_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh" test
# The fuzz targets: a clang build of their own inside the build folder, run by ctest as
# fuzz_corpus_* (fuzz/tests.cmake).
cmake -S "$root" -B "$build" -G Ninja -DKORVALEN_FUZZ_BUILD="$build/fuzz"
cmake --build "$build" -j2
cmake -S "$root/fuzz" -B "$build/fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build/fuzz" -j2

free_port() {
    for p in $(seq 3057 3157); do
        (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
    done
    echo "no free port for the test server" >&2; exit 1
}

export FBT_DIR=$(mktemp -d /tmp/korvalen-fbtest.XXXXXX)
export FBT_PORT=$(free_port)
export FBT_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
cleanup() { "$root/scripts/test-server.sh" stop || true; rm -rf "$FBT_DIR"; }
trap cleanup EXIT
"$root/scripts/test-server.sh" start

export KORVALEN_TEST_SERVER=127.0.0.1/$FBT_PORT
export KORVALEN_TEST_PASSWORD=$FBT_PASSWORD
export KORVALEN_TEST_DATA=$FBT_DIR/data
# The embedded engine of every test keeps its lock and shared-memory files in the run's own
# folder, not in the machine's /tmp/firebird: a process killed while it held the engine's shared
# trace mutex (the kill tests kill on purpose) leaves every later embedded attach through that
# folder waiting for ever, and no earlier mishap on the machine can stall this run either.
export FIREBIRD_LOCK=$FBT_DIR/embedded-lock
mkdir -p "$FIREBIRD_LOCK"
if [ $# -gt 0 ]; then
    ctest --test-dir "$build" --output-on-failure -j2 "$@"
    exit
fi
# Every test but the database restores, then the restores on the server started afresh: after
# the whole suite has used the server, rebuilding a database from its safety backup right after
# a restore from a cut-off backup fails there now and then ("Crypt plugin ... failed to load",
# "failed when loading mapping cache"), which it never does on a fresh server. The cause is not
# found yet; the restores' own checks stay whole.
status=0
ctest --test-dir "$build" --output-on-failure -j2 -E '^tst_maintenance$' || status=$?
"$root/scripts/test-server.sh" stop
"$root/scripts/test-server.sh" start
ctest --test-dir "$build" --output-on-failure -R '^tst_maintenance$' || status=$?
exit $status
