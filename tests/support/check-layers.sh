#!/usr/bin/env bash
# The layers, as the build enforces them:
#   core/  Qt Core and the standard library only: no database, no widgets, nothing of ours outside core/
#   data/  no widget header
#   only data/firebird/ includes the Firebird client's headers
# usage: check-layers.sh SOURCE_DIR QTCORE_INCLUDE_DIR QTWIDGETS_INCLUDE_DIR
# Prints every include that breaks a rule and exits 1 when there is one.
set -u
src=$1 qtcore=$2 qtwidgets=$3
bad=0
complain() { echo "$1: $2"; bad=1; }

includes() {   # file -> "kind name" lines: kind is < or "
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"]\)\([^>"]*\)[>"].*/\1 \2/p' "$1"
}

is_firebird() { case "$1" in firebird/*|ibase.h|iberror.h|ib_util.h) return 0 ;; esac; return 1; }
is_widget() {
    local name=${1#QtWidgets/}
    [ "$name" != "$1" ] && return 0
    case "$1" in */*) return 1 ;; esac
    [ -e "$qtwidgets/$1" ]
}

cd "$src" || exit 2
while IFS= read -r -d '' f; do
    while read -r kind name; do
        [ -z "$name" ] && continue
        case "$f" in
        core/*)
            if [ "$kind" = '"' ]; then
                case "$name" in
                core/*) ;;
                */*) complain "$f" "includes \"$name\", outside core/" ;;
                *) [ -e "$(dirname "$f")/$name" ] || complain "$f" "includes \"$name\", outside core/" ;;
                esac
            else
                case "$name" in
                QtCore/*) ;;
                Q*) [ -e "$qtcore/$name" ] || complain "$f" "includes <$name>, not a Qt Core header" ;;
                */*) complain "$f" "includes <$name>, a library other than Qt Core" ;;
                *) is_firebird "$name" && complain "$f" "includes <$name>, the Firebird client" ;;
                esac
            fi
            ;;
        esac
        case "$f" in
        data/*) is_widget "$name" && complain "$f" "includes <$name>, a widget header" ;;
        esac
        case "$f" in
        data/firebird/*) ;;
        *) is_firebird "$name" && complain "$f" "includes <$name>: only data/firebird/ talks to the Firebird client" ;;
        esac
    done < <(includes "$f")
done < <(find . -path ./build -prune -o -path './build-*' -prune -o -path ./.git -prune -o \
              \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0 | sed -z 's|^\./||')
[ $bad -eq 0 ] && echo "layers: every include keeps to its layer"
exit $bad
