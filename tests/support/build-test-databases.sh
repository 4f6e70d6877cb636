#!/usr/bin/env bash
# Builds one database of each schema version into DIR, once per test run.
set -euo pipefail
dir=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$dir"
mkdir -p "$dir"
for v in 1 2 3; do
    "$src/database/build.sh" "$dir/v$v.fdb" "$v" >/dev/null
done
