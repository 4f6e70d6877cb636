#!/usr/bin/env bash
# Builds the delivered Korvalen database.
#
#   database/build.sh OUT.fdb [VERSION]
#
# Creates OUT.fdb (dialect 3, default character set WIN1252) with Firebird's embedded engine,
# so no server needs to run. VERSION is the schema version to build: the current one (the
# default, the highest step of sql/02_upgrade_steps.sql) is the database delivered with the
# program; a lower one is an older database for testing the upgrade at login. An existing
# OUT.fdb is never overwritten.
#
# Needs isql-fb (firebird3.0-utils) and the embedded engine (firebird3.0-server-core).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
steps=$here/sql/02_upgrade_steps.sql

# The statements of the steps up to version $1, each ended by its ";", read the way the program
# reads them (SchemaUpgrade::parseSteps): a step opens with "-- step VERSION: CAPTION" and its
# statement runs to the line that ends with ";"; blank and comment lines are left out.
steps_upto() {
    awk -v max="$1" '
        { sub(/\r$/, "") }
        /^-- step [0-9]+: ./ { v = $3 + 0; take = (v <= max); next }
        /^--/ || /^[[:space:]]*$/ { next }
        take { print; if ($0 ~ /;[[:space:]]*$/) take = 0 }
    ' "$steps"
}
current=$(awk '/^-- step [0-9]+: / { v = $3 + 0; if (v > max) max = v } END { print (max > 1 ? max : 1) }' "$steps")

usage() { echo "usage: $0 OUT.fdb [1..$current]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
out=$1
version=${2:-$current}
case "$version" in ''|*[!0-9]*) usage ;; esac
[ "$version" -ge 1 ] && [ "$version" -le "$current" ] || usage

command -v isql-fb >/dev/null || { echo "$0: isql-fb not found (apt-get install firebird3.0-utils)" >&2; exit 1; }

if [ -e "$out" ]; then
    echo "$0: $out exists; remove it first if you really mean to replace it" >&2
    exit 1
fi
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")

# A path with a quote cannot be written safely into the statement below.
case "$out" in *"'"*) echo "$0: the path must not contain a quote" >&2; exit 1 ;; esac

isql() {
    # embedded attachment as SYSDBA, database triggers off so that building leaves no trace
    # in the access register
    isql-fb -q -b -nodbtriggers -ch UTF8 -user SYSDBA "$out" "$@"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ok=0
cleanup_db() { [ "$ok" = 1 ] || rm -f "$out"; rm -rf "$tmp"; }
trap cleanup_db EXIT

echo "CREATE DATABASE '$out' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;" | isql-fb -q -b -user SYSDBA

isql -i "$here/sql/01_tables.sql"
{ steps_upto "$version"; echo "COMMIT;"; } > "$tmp/steps.sql"
isql -i "$tmp/steps.sql"
isql -i "$here/sql/10_access_log.sql"
isql -i "$here/sql/20_role.sql"

# The municipality list: CODICE;COMUNE;PROV, UTF-8.
{
    echo "SET AUTODDL OFF;"
    awk -F';' '
        { gsub(/\r/, ""); if (NF != 3) next
          for (i = 1; i <= 3; i++) gsub(/\047/, "\047\047", $i)
          printf "INSERT INTO COMUNI (CODICE, COMUNE, PROV) VALUES (\047%s\047, \047%s\047, \047%s\047);\n", $1, $2, $3 }
    ' "$here/comuni/comuni.csv"
    echo "COMMIT;"
} > "$tmp/comuni.sql"
isql -i "$tmp/comuni.sql"

{
    for v in $(seq 1 "$version"); do
        echo "INSERT INTO VERSIONI (VERSIONE_ID, COMMENTO, DATA) VALUES ($v, 'Versione $v', CURRENT_DATE);"
    done
    if [ "$version" -lt "$current" ]; then
        # an older database as the field would hold it: the municipality row already there
        echo "INSERT INTO ENTI (ENTE_ID, ENTE_DENOMINAZIONE, ENTE_DENOMINAZIONE_1) VALUES (1, 'Rivalta Ligure', 'Comune di Rivalta Ligure');"
    fi
    echo "COMMIT;"
} > "$tmp/rows.sql"
isql -i "$tmp/rows.sql"

ok=1
echo "built $out (schema version $version)"
