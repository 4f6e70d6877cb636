#!/usr/bin/env bash
# Runs the benchmarks: bench/run.sh [ROWS], or those of a city's year: bench/run.sh city
#
# Builds them in Release in a build folder of their own (build-bench, or
# KORVALEN_BENCH_BUILD_DIR), whatever that folder held before, then measures on fresh copies of
# the delivered database as database/build.sh makes it, forced writes as it has them: embedded,
# and through a private Firebird server on loopback that it starts and stops itself.
# ROWS (200000 by default) is the number of rows inserted, the size of the year copied and the
# size of the year read in the workspace. The supply files are written from years of each size
# in KORVALEN_BENCH_SUPPLY_SIZES ("50000 200000 1000000" by default).
# Each comparison runs its sides in turn, A B A B ..., KORVALEN_BENCH_ROUNDS times (5 by
# default), and prints the median of each figure with every round's figure after it.
# The import by schema reads files of KORVALEN_BENCH_IMPORT_ROWS lines (100000 by default).
# The cadastral load reads a supply of KORVALEN_BENCH_CADASTRE_LINES lines (500000 by default).
# The cadastral lookup searches KORVALEN_BENCH_CADASTRE_HOLDERS holders (1000000) of
# KORVALEN_BENCH_CADASTRE_UNITS units (600000), one address each.
# The roll against the archive compares a year of KORVALEN_BENCH_CROSSCHECK_RECORDS records (200000)
# with KORVALEN_BENCH_CROSSCHECK_UNITS units (500000).
# "city" measures on years made by bench/city_year of each size in KORVALEN_BENCH_CITY_SIZES
# ("200000 1000000"), KORVALEN_BENCH_CITY_ROUNDS rounds (2) per comparison.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALEN_BENCH_BUILD_DIR:-$root/build-bench}
rounds=${KORVALEN_BENCH_ROUNDS:-5}
supply_sizes=${KORVALEN_BENCH_SUPPLY_SIZES:-50000 200000 1000000}
import_rows=${KORVALEN_BENCH_IMPORT_ROWS:-100000}
cadastre_holders=${KORVALEN_BENCH_CADASTRE_HOLDERS:-1000000}
cadastre_units=${KORVALEN_BENCH_CADASTRE_UNITS:-600000}
cadastre_lines=${KORVALEN_BENCH_CADASTRE_LINES:-500000}
crosscheck_records=${KORVALEN_BENCH_CROSSCHECK_RECORDS:-200000}
crosscheck_units=${KORVALEN_BENCH_CROSSCHECK_UNITS:-500000}
usage() { echo "usage: $0 [ROWS] | $0 city" >&2; exit 2; }
[ $# -le 1 ] || usage
city=
if [ "${1:-}" = city ]; then city=1; shift; fi
city_sizes=${KORVALEN_BENCH_CITY_SIZES:-200000 1000000}
city_rounds=${KORVALEN_BENCH_CITY_ROUNDS:-2}
for size in $city_sizes; do
    case "$size" in ''|*[!0-9]*|0*) echo "$0: KORVALEN_BENCH_CITY_SIZES must be numbers of records, at least 1" >&2; exit 2 ;; esac
done
case "$city_rounds" in ''|*[!0-9]*|0*) echo "$0: KORVALEN_BENCH_CITY_ROUNDS must be a number, at least 1" >&2; exit 2 ;; esac
rows=${1:-200000}
case "$rows" in ''|*[!0-9]*) usage ;; esac
[ "$rows" -gt 0 ] || usage
case "$rounds" in ''|*[!0-9]*) echo "$0: KORVALEN_BENCH_ROUNDS must be a number" >&2; exit 2 ;; esac
[ "$rounds" -gt 0 ] || { echo "$0: KORVALEN_BENCH_ROUNDS must be at least 1" >&2; exit 2; }
for size in $supply_sizes; do
    case "$size" in ''|*[!0-9]*|0*) echo "$0: KORVALEN_BENCH_SUPPLY_SIZES must be numbers of records, at least 1" >&2; exit 2 ;; esac
done
[ -n "${supply_sizes// /}" ] || { echo "$0: KORVALEN_BENCH_SUPPLY_SIZES names no size" >&2; exit 2; }
case "$import_rows" in ''|*[!0-9]*|0*) echo "$0: KORVALEN_BENCH_IMPORT_ROWS must be a number of lines, at least 1" >&2; exit 2 ;; esac

"$root/scripts/install-deps.sh" test

# Release whatever the folder held: the build type and the flags are given on every run (a
# folder configured before keeps only its generator).
log=$(mktemp)
generator=(-G Ninja)
[ -f "$build/CMakeCache.txt" ] && generator=()
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS= -DCMAKE_C_FLAGS= \
    > "$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; exit 1; }
cmake --build "$build" -j2 --target insert_rate copy_rate large_year supply_rate import_rate cadastre_search cadastre_rate crosscheck_rate yearcheck_rate city_year city_grid > "$log" 2>&1 \
    || { cat "$log" >&2; rm -f "$log"; exit 1; }
rm -f "$log"
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
if [ "$(cache CMAKE_BUILD_TYPE)" != Release ]; then
    echo "$0: $build is not a Release build" >&2
    exit 1
fi
bin=$build/bench

free_port() {
    for p in $(seq 3158 3258); do
        (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
    done
    echo "no free port for the benchmark server" >&2; exit 1
}
export FBT_DIR=$(mktemp -d /tmp/korvalen-bench.XXXXXX)
export FBT_PORT=${FBT_PORT:-$(free_port)}
export FBT_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
cleanup() { "$root/scripts/test-server.sh" stop >/dev/null || true; rm -rf "$FBT_DIR"; }
trap cleanup EXIT

delivered=$FBT_DIR/delivered.fdb
"$root/database/build.sh" "$delivered" >/dev/null
fw=$(echo 'select MON$FORCED_WRITES from MON$DATABASE;' \
    | isql-fb -q -nodbtriggers -user SYSDBA "$delivered" | awk '$1 == "0" || $1 == "1" { print $1 }')
[ "$fw" = 1 ] && fw=on || fw=off
"$root/scripts/test-server.sh" start >/dev/null

indent() { sed 's/^/  /'; }
# runs a command with its error output kept aside, shown only when it fails
quiet() { "$@" 2> "$FBT_DIR/stderr" || { cat "$FBT_DIR/stderr" >&2; return 1; }; }
# the figure LABEL of a benchmark's output
figure() { sed -n "s/^$2: \([0-9.]*\) .*/\1/p" <<<"$1"; }
# the name of a fresh copy of database $1 for kind $2 (embedded or TCP), made now
fresh() {
    # a new file each time, never one the server may still hold
    if [ "$2" = TCP ]; then
        rm -f "$FBT_DIR/data/run.fdb"
        cp "$1" "$FBT_DIR/data/run.fdb"
        echo "127.0.0.1/$FBT_PORT:$FBT_DIR/data/run.fdb"
    else
        rm -f "$FBT_DIR/run.fdb"
        cp "$1" "$FBT_DIR/run.fdb"
        echo "$FBT_DIR/run.fdb"
    fi
}
# runs a benchmark as SYSDBA of the engine its database names
as_sysdba() { ISC_USER=SYSDBA ISC_PASSWORD=$FBT_PASSWORD "$@"; }
# A benchmark of the year in DB (bench/yearsetup.h: supply_rate, yearcheck_rate): its time mode in
# ROUNDS rounds, then the peak memory of the bare side and of the work, each in a process of its
# own, alternating; the medians.   year_bench NAME DB ROUNDS BARE WORK
year_bench() {
    {
        quiet "$bin/$1" time "$2" "$3"
        for r in $(seq 1 "$3"); do
            for mode in "$4" "$5"; do
                quiet "$bin/$1" memory "$2" "$mode"
            done
        done
    } | awk -f "$root/bench/medians.awk"
}
# The copy of the earlier year held by SOURCE (copy_rate populate made it) against the raw insert
# of ROWS rows, embedded then TCP, each on a fresh copy, ROUNDS rounds; the medians.
#   copy_against_insert SOURCE ROWS ROUNDS
copy_against_insert() {
    for r in $(seq 1 "$3"); do
        for kind in embedded TCP; do
            i=$(as_sysdba "$bin/insert_rate" "$(fresh "$delivered" $kind)" "$2")
            c=$(as_sysdba quiet "$bin/copy_rate" copy "$(fresh "$1" $kind)")
            printf '%s\n%s\n' "$i" "$c"
            awk -v c="$(figure "$c" "$kind copy of a year")" -v i="$(figure "$i" "$kind insert")" -v k=$kind \
                'BEGIN { printf "%s copy / insert: %.2f x\n", k, c / i }'
        done
        rm -f "$FBT_DIR/run.fdb" "$FBT_DIR/data/run.fdb"
    done | awk -f "$root/bench/medians.awk"
}

if [ -n "$city" ]; then
    . "$root/bench/city.sh"
    exit 0
fi

echo "Korvalen benchmarks: $rows rows, supply files of" $supply_sizes "records, $rounds rounds per comparison,"
echo "sides alternating;"
echo "each figure is the median of the rounds, every round's figure follows in brackets."
echo "Build: $(cache CMAKE_BUILD_TYPE), $("$(cache CMAKE_CXX_COMPILER)" --version | head -n 1), flags $(cache CMAKE_CXX_FLAGS_RELEASE), in $build"
echo "Databases: fresh copies of the delivered database (database/build.sh), forced writes $fw as delivered."
echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."

echo
echo "1. Raw insert, the yardstick for the imports and the copy of a year: RUOLO itself in a fresh"
echo "   database, one prepared INSERT reused in one transaction, every value made before the clock"
echo "   starts, keys given by the client. Embedded and TCP on loopback alternate, a fresh copy each."
for r in $(seq 1 "$rounds"); do
    cp "$delivered" "$FBT_DIR/insert.fdb"
    e=$(ISC_USER=SYSDBA "$bin/insert_rate" "$FBT_DIR/insert.fdb" "$rows")
    rm -f "$FBT_DIR/insert.fdb"
    cp "$delivered" "$FBT_DIR/data/insert.fdb"
    t=$(ISC_USER=SYSDBA ISC_PASSWORD=$FBT_PASSWORD "$bin/insert_rate" "127.0.0.1/$FBT_PORT:$FBT_DIR/data/insert.fdb" "$rows")
    rm -f "$FBT_DIR/data/insert.fdb"
    printf '%s\n%s\n' "$e" "$t"
    awk -v e="$(figure "$e" "embedded insert")" -v t="$(figure "$t" "TCP insert")" \
        'BEGIN { printf "TCP / embedded: %.2f x\n", t / e }'
done | awk -f "$root/bench/medians.awk" | indent

echo
echo "2. The copy of a year of $rows records (\"Importa\" in the workspace: reading the earlier year,"
echo "   writing through the bulk writer, the list reopened once) against the raw insert of 1. in the"
echo "   same round: the ratio is the copy's rate over the insert's. Insert, then copy, embedded, then"
echo "   the same through TCP, each on a fresh copy (the copy's table already holds the earlier year)."
copysource=$FBT_DIR/copy-source.fdb
cp "$delivered" "$copysource"
quiet "$bin/copy_rate" populate "$copysource" "$rows" >/dev/null
copy_against_insert "$copysource" "$rows" "$rounds" | indent

echo
echo "3. Rows per statement: the bulk writer alone on the rows of 2., one INSERT per row against an"
echo "   EXECUTE BLOCK of as many rows as the data module puts in one through a server (it uses one"
echo "   row embedded). The two alternate, embedded, then TCP, each on a fresh copy."
for r in $(seq 1 "$rounds"); do
    for kind in embedded TCP; do
        one=$(as_sysdba quiet "$bin/copy_rate" writer "$(fresh "$copysource" $kind)" 1)
        block=$(as_sysdba quiet "$bin/copy_rate" writer "$(fresh "$copysource" $kind)" server)
        printf '%s\n%s\n' "$one" "$block"
        awk -v o="$(figure "$one" "$kind writer, 1 row per statement")" \
            -v b="$(sed -n "s/^$kind writer, [0-9]* rows per statement: \([0-9.]*\) .*/\1/p" <<<"$block")" -v k=$kind \
            'BEGIN { printf "%s block / one row: %.2f x\n", k, b / o }'
    done
    rm -f "$FBT_DIR/run.fdb" "$FBT_DIR/data/run.fdb"
done | awk -f "$root/bench/medians.awk" | indent

echo
echo "4. A year of $rows records in the annuality workspace, embedded: the time until the first rows"
echo "   are on screen, scrolling, and the peak memory, fetching rows as the list needs them (lazy)"
echo "   against fetching them all (all), each way in a process of its own, alternating."
cp "$delivered" "$FBT_DIR/large.fdb"
quiet "$bin/large_year" populate "$FBT_DIR/large.fdb" "$rows" >/dev/null
for r in $(seq 1 "$rounds"); do
    for mode in lazy all; do
        quiet "$bin/large_year" open "$FBT_DIR/large.fdb" "$mode"
    done
done | awk -f "$root/bench/medians.awk" | indent

echo
echo "5. The supply files of a year of" $supply_sizes "records, embedded, each year in a fresh copy:"
echo "   the writer (in one snapshot the count of the records, then each record written as it is"
echo "   fetched) against a bare fetch of what it reads (the columns of a record, the same WHERE,"
echo "   walked through the Firebird layer without making Qt values), with the count alone and the"
echo "   same fetch into Qt values; each round runs the four in turn in one process, caches warmed"
echo "   first. Then the peak memory of a bare fetch and of the writer, each in a process of its own,"
echo "   alternating: VmHWM of /proc/self/status (the peak resident size) read as the process ends."
for size in $supply_sizes; do
    echo "  $size records:"
    supplydb=$FBT_DIR/supply.fdb
    cp "$delivered" "$supplydb"
    quiet "$bin/supply_rate" populate "$supplydb" "$size" >/dev/null
    year_bench supply_rate "$supplydb" "$rounds" fetch write | indent | indent
    rm -f "$supplydb"
done

echo
echo "6. The import by schema of a file of $import_rows lines into a year, embedded, each run on a fresh copy:"
echo "   fixed width (dates GGMMAAAA) and delimited (a date GG/MM/AAAA, a date as text), read, converted"
echo "   and written through the bulk writer, then the normalisation and the commit, against the raw"
echo "   prepared insert of the same rows converted beforehand; the ratio is the import's rate over the"
echo "   insert's. The import's unit of work runs on the session's transaction (commit retaining) and on"
echo "   a transaction of its own (hard commit); last, the same two replacing a year of as many records."
echo "   Insert, session, own alternate in each round; \"check\" is the reading and converting alone."
for r in $(seq 1 "$rounds"); do
    for layout in fixed delimited; do
        i=$(as_sysdba quiet "$bin/import_rate" insert "$(fresh "$delivered" embedded)" $layout "$import_rows")
        s=$(as_sysdba quiet "$bin/import_rate" import "$(fresh "$delivered" embedded)" $layout "$import_rows" session)
        o=$(as_sysdba quiet "$bin/import_rate" import "$(fresh "$delivered" embedded)" $layout "$import_rows" own)
        printf '%s\n%s\n%s\n' "$i" "$s" "$o"
        awk -v i="$(figure "$i" "embedded $layout insert")" -v s="$(figure "$s" "embedded $layout import, session")" \
            -v o="$(figure "$o" "embedded $layout import, own")" -v l=$layout \
            'BEGIN { printf "%s import / insert, session: %.2f x\n%s import / insert, own: %.2f x\n", l, s / i, l, o / i }'
    done
    s=$(as_sysdba quiet "$bin/import_rate" import "$(fresh "$delivered" embedded)" fixed "$import_rows" session replace)
    o=$(as_sysdba quiet "$bin/import_rate" import "$(fresh "$delivered" embedded)" fixed "$import_rows" own replace)
    printf '%s\n%s\n' "$s" "$o"
    awk -v s="$(figure "$s" "embedded fixed import replacing, session")" \
        -v o="$(figure "$o" "embedded fixed import replacing, own")" \
        'BEGIN { printf "replacing, own / session: %.2f x\n", o / s }'
    rm -f "$FBT_DIR/run.fdb"
done | awk -f "$root/bench/medians.awk" | indent

echo
echo "7. The load of a cadastral supply of $cadastre_lines lines (five a unit: the unit, two identifiers, an"
echo "   address, a person, a company), embedded, each run on a fresh copy: read twice (count, then write),"
echo "   cut into typed rows, each unit's key drawn as its row goes in, the other rows through the bulk"
echo "   writer, one commit; against the raw prepared insert of the same rows cut beforehand, keys given"
echo "   by the client; the ratio is the load's rate over the insert's. Insert and load alternate; last,"
echo "   the same load emptying an archive of as many rows first. The peak memory (VmHWM of"
echo "   /proc/self/status) is that of the load's own process; a supply of a tenth as many lines shows"
echo "   that it does not follow the file."
case "$cadastre_lines" in ''|*[!0-9]*|0*) echo "$0: KORVALEN_BENCH_CADASTRE_LINES must be a number of lines, at least 1" >&2; exit 2 ;; esac
quiet "$bin/cadastre_rate" supply "$FBT_DIR/supply.txt" "$cadastre_lines" >/dev/null
quiet "$bin/cadastre_rate" supply "$FBT_DIR/supply-tenth.txt" $((cadastre_lines / 10 > 0 ? cadastre_lines / 10 : 1)) >/dev/null
for r in $(seq 1 "$rounds"); do
    i=$(as_sysdba quiet "$bin/cadastre_rate" insert "$(fresh "$delivered" embedded)" "$FBT_DIR/supply.txt")
    l=$(as_sysdba quiet "$bin/cadastre_rate" load "$(fresh "$delivered" embedded)" "$FBT_DIR/supply.txt")
    printf '%s\n%s\n' "$i" "$l"
    awk -v i="$(figure "$i" "embedded insert")" -v l="$(sed -n 's/^embedded load of [0-9]* lines: \([0-9.]*\) .*/\1/p' <<<"$l")" \
        'BEGIN { printf "load / insert: %.2f x\n", l / i }'
    as_sysdba quiet "$bin/cadastre_rate" load "$(fresh "$delivered" embedded)" "$FBT_DIR/supply-tenth.txt"
    as_sysdba quiet "$bin/cadastre_rate" load "$(fresh "$delivered" embedded)" "$FBT_DIR/supply.txt" empty
    rm -f "$FBT_DIR/run.fdb"
done | awk -f "$root/bench/medians.awk" | indent
rm -f "$FBT_DIR/supply.txt" "$FBT_DIR/supply-tenth.txt"

echo
echo "8. The cadastral lookup of the record editor over $cadastre_holders holders and $cadastre_units units with one"
echo "   address each, embedded, filled on the engine before the clock starts: each search from \"Cerca\""
echo "   until the first rows are ready for the grid (\"first rows\": whether any unit is found, then the"
echo "   result opened and its first batch fetched) and until every row is fetched; each the median of"
echo "   $rounds runs after one that warms the caches. A street is matched anywhere in its name, which no"
echo "   index can serve: the address searches read every address."
as_sysdba quiet "$bin/cadastre_search" "$(fresh "$delivered" embedded)" "$cadastre_holders" "$cadastre_units" "$rounds" | indent
rm -f "$FBT_DIR/run.fdb"

echo
echo "9. The roll of a year of $crosscheck_records records against an archive of $crosscheck_units units (one identifier,"
echo "   one address, two holders each), embedded, filled on the engine before the clock starts: the"
echo "   cross-check as the program runs it (both anti-joins over the identifier keys' indexes, every row"
echo "   fetched with the unit's addresses and holders, the lists sorted) against the bare count of the same"
echo "   two anti-joins on the server and against both key sets fetched and compared in client hash tables;"
echo "   the three in turn in one process, each round after one that warms the caches."
crosscheckdb=$FBT_DIR/crosscheck.fdb
cp "$delivered" "$crosscheckdb"
as_sysdba quiet "$bin/crosscheck_rate" populate "$crosscheckdb" "$crosscheck_records" "$crosscheck_units" | indent
as_sysdba quiet "$bin/crosscheck_rate" time "$crosscheckdb" "$rounds" | awk -f "$root/bench/medians.awk" | indent
rm -f "$crosscheckdb"

echo
echo "10. The check of a whole year of $rows records (\"Controlla annualità\", korvalen-cli check: the record"
echo "   editor's checks, the check characters, the repeated occupations; one in 26 codes right, so nearly"
echo "   every record has something to tell), embedded, against a bare fetch of what it reads (the same"
echo "   columns and order, nothing made of them); the two alternate in one process, caches warmed first."
echo "   Then the peak memory (VmHWM) of each in a process of its own, alternating."
checkdb=$FBT_DIR/yearcheck.fdb
cp "$delivered" "$checkdb"
quiet "$bin/yearcheck_rate" populate "$checkdb" "$rows" >/dev/null
year_bench yearcheck_rate "$checkdb" "$rounds" fetch check | indent
rm -f "$checkdb"
echo
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) at the end. Other work on the machine slows every figure"
echo "and widens the spread between rounds: compare figures only within one run."
