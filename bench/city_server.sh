# Sourced by bench/city.sh with $citydb made: the workspace through TCP on a server started with
# firebird.conf as the engine's defaults leave it, and on one with the settings the README
# advises for a city's server, alternating, each run on a fresh copy and a server just started.
city_conf="DefaultDbCachePages = 65536
TempCacheLimit = 1G"
restart_server() {
    "$root/scripts/test-server.sh" stop >/dev/null
    FBT_CONF="$1" "$root/scripts/test-server.sh" start >/dev/null
}
for r in $(seq 1 "$city_rounds"); do
    for conf in default city; do
        if [ $conf = city ]; then restart_server "$city_conf"; else restart_server ""; fi
        as_sysdba quiet "$bin/city_grid" grid "$(fresh "$citydb" TCP)" | sed "s/^\\([^:]*:\\)/$conf \\1/"
    done
    rm -f "$FBT_DIR/data/run.fdb"
done | awk -f "$root/bench/medians.awk" | grep -E '^(default|city) (first rows, tab (Incompleti|Tutti)|the year|sort|search|to the end|records opened|peak)|TCP to' | indent
restart_server ""
