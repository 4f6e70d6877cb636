# The benchmarks of a city's year, sourced by bench/run.sh city (its build, server and helpers).
echo "Korvalen benchmarks of a city's year: years of" $city_sizes "records made by bench/city_year (about 600"
echo "surnames, 8 % companies, 3 % drafts, 5 % without state; an archive of 0.6 units a record),"
echo "$city_rounds rounds per comparison, sides alternating; each figure is the median of the rounds, every"
echo "round's figure follows in brackets."
echo "Build: $(cache CMAKE_BUILD_TYPE), $("$(cache CMAKE_CXX_COMPILER)" --version | head -n 1), flags $(cache CMAKE_CXX_FLAGS_RELEASE), in $build"
cache_pages=$(sed -n 's/^[[:space:]]*DefaultDbCachePages[[:space:]]*=[[:space:]]*//p' /etc/firebird/3.0/firebird.conf | head -n 1 || true)
echo "Databases: the delivered database (database/build.sh), forced writes $fw as delivered; the"
echo "engine's page cache as firebird.conf gives it (DefaultDbCachePages ${cache_pages:-not set, the engine default})."
echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start."

for size in $city_sizes; do
    units=$((size * 6 / 10))
    citydb=$FBT_DIR/city-$size.fdb
    cp "$delivered" "$citydb"
    echo
    echo "=== $size records"
    start=$(date +%s.%N)
    quiet "$bin/city_year" populate "$citydb" "$size" "$units" | indent
    echo "  (made in $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f", e - s }') s, $(( $(stat -c %s "$citydb") / 1048576 )) MB)"

    echo
    echo "C1. The workspace, embedded and through TCP alternating, each round on a fresh copy in a process"
    echo "   of its own: each tab's first rows on screen (goal 0.3 s, 0.1 s where an index holds the"
    echo "   order), sorting \"Tutti\" by a column header (goal 1 s), the search (goal 0.5 s), Ctrl+End to"
    echo "   the end of a tab and back, the check for incomplete records, 500 records opened and closed"
    echo "   at random rows, and the peak memory of it all (VmHWM; goal under 300 MB)."
    for r in $(seq 1 "$city_rounds"); do
        for kind in embedded TCP; do
            as_sysdba quiet "$bin/city_grid" grid "$(fresh "$citydb" $kind)" | sed "s/^\\([^:]*:\\)/$kind \\1/"
        done
        rm -f "$FBT_DIR/run.fdb" "$FBT_DIR/data/run.fdb"
    done | awk -f "$root/bench/medians.awk" | indent

    echo
    echo "C7. The server's settings: the workspace of C1 over TCP on a server whose firebird.conf leaves"
    echo "   the page cache and the sorts' memory at the engine's defaults (default) against one with"
    echo "   DefaultDbCachePages = 65536 (512 MB of 8 KB pages) and TempCacheLimit = 1G (city), each run"
    echo "   on a server just started and a fresh copy, alternating; the figures that differ."
    . "$root/bench/city_server.sh"

    echo
    echo "C2. The export of \"Tutti\" to .xls (65,536 rows a sheet), embedded, in a process of its own:"
    echo "   time, per 100,000 records (linear when the sizes agree) and peak memory (flat when they agree)."
    for r in $(seq 1 "$city_rounds"); do
        mkdir -p "$FBT_DIR/export"
        as_sysdba quiet "$bin/city_grid" export "$citydb" "$FBT_DIR/export/"
    done | awk -f "$root/bench/medians.awk" | indent

    echo
    echo "C3. The supply files of the year, embedded: the writer against a bare fetch of what it reads (as"
    echo "   in 5. of bench/run.sh), then the peak memory of each in a process of its own."
    year_bench supply_rate "$citydb" "$city_rounds" fetch write | indent

    echo
    echo "C4. The check of the whole year (\"Controlla annualità\") against a bare fetch of what it reads,"
    echo "   embedded, then the peak memory of each in a process of its own."
    year_bench yearcheck_rate "$citydb" "$city_rounds" fetch check | indent
    rm -f "$citydb"

    echo
    echo "C5. The copy of a year of $size records against the raw insert of as many (as in 2. of"
    echo "   bench/run.sh; goal 0.8 x), embedded, then through TCP, each on a fresh copy."
    copysource=$FBT_DIR/copy-source.fdb
    cp "$delivered" "$copysource"
    quiet "$bin/copy_rate" populate "$copysource" "$size" >/dev/null
    copy_against_insert "$copysource" "$size" "$city_rounds" | indent
    rm -f "$copysource"

    echo
    echo "C6. The import by schema of a fixed-width file of $size lines against the raw insert of the same"
    echo "   rows (as in 6. of bench/run.sh; goal 0.8 x), embedded, each on a fresh copy."
    for r in $(seq 1 "$city_rounds"); do
        i=$(as_sysdba quiet "$bin/import_rate" insert "$(fresh "$delivered" embedded)" fixed "$size")
        s=$(as_sysdba quiet "$bin/import_rate" import "$(fresh "$delivered" embedded)" fixed "$size" session)
        printf '%s\n%s\n' "$i" "$s"
        awk -v i="$(figure "$i" "embedded fixed insert")" -v s="$(figure "$s" "embedded fixed import, session")" \
            'BEGIN { printf "import / insert: %.2f x\n", s / i }'
        rm -f "$FBT_DIR/run.fdb"
    done | awk -f "$root/bench/medians.awk" | indent
done
echo
echo "Load average $(cut -d' ' -f1-3 /proc/loadavg) at the end. Other work on the machine slows every figure"
echo "and widens the spread between rounds: compare figures only within one run."
