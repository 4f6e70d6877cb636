#!/usr/bin/env bash
# Installs what is missing, builds, lays out the program folder and starts Korvalen on its
# embedded database (build/bin/database/korvalen.fdb): no Firebird server is needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALEN_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" -j2
exec "$build/bin/korvalen" "$@"
