#!/usr/bin/env bash
# Installs, with apt-get, whatever Debian packages Korvalen needs and the machine lacks.
#   install-deps.sh run    what building and running needs (embedded database, no server)
#   install-deps.sh test   that, plus a Firebird server for the tests and an X server for screenshots
set -euo pipefail

run_pkgs=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-translations-l10n fonts-dejavu-core
    libsimpleini-dev libkainjow-mustache-dev
    libfbclient2 firebird-dev firebird3.0-server-core firebird3.0-utils
)
test_pkgs=(firebird3.0-server xvfb xauth python3-xlrd poppler-utils clang libclang-rt-14-dev)   # clang: the fuzz targets

case "${1:-run}" in
    run) want=("${run_pkgs[@]}") ;;
    test) want=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
    *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# The machine-wide server's SYSDBA password is chosen at its first install; nothing of ours
# uses that server, so let the package pick a random one.
$sudo apt-get install -y -q -o DPkg::Lock::Timeout=600 "${missing[@]}"
