#!/usr/bin/env bash
# A private Firebird server for one test run: its own port, configuration, lock folder and
# security database. The machine's own server and its users are never touched.
#   test-server.sh start|stop
# Environment: FBT_DIR (required), FBT_PORT, FBT_PASSWORD (SYSDBA of the private server),
# FBT_CONF (lines added to its firebird.conf, e.g. "DefaultDbCachePages = 65536").
set -euo pipefail
: "${FBT_DIR:?FBT_DIR must name the folder of the server}"
FBT_PORT=${FBT_PORT:-3057}
FBT_PASSWORD=${FBT_PASSWORD:-testkey}
export FIREBIRD=$FBT_DIR/root
export FIREBIRD_LOCK=$FBT_DIR/lock
export FIREBIRD_TMP=$FBT_DIR/tmp
# the engine's own folder: plugins.conf and intl/ (firebird3.0-server-core)
SYS=$(dirname "$(dpkg -L firebird3.0-server-core | grep /intl/libfbintl.so | head -n 1)")
SYS=$(dirname "$SYS")

start() {
    mkdir -p "$FIREBIRD/intl" "$FIREBIRD_LOCK" "$FIREBIRD_TMP" "$FBT_DIR/data"
    cat > "$FIREBIRD/firebird.conf" <<CONF
RemoteServicePort = $FBT_PORT
RemoteBindAddress = 127.0.0.1
ServerMode = Super
SecurityDatabase = $FBT_DIR/security3.fdb
UdfAccess = None
${FBT_CONF:-}
CONF
    : > "$FIREBIRD/databases.conf"
    cp "$SYS/plugins.conf" "$FIREBIRD/plugins.conf"
    # fbintl.conf loads $(root)/intl/fbintl: it must be a real copy, a symlink breaks every
    # character set.
    cp "$SYS/intl/libfbintl.so" "$FIREBIRD/intl/"
    if [ ! -f "$FBT_DIR/security3.fdb" ]; then
        echo "create database '$FBT_DIR/security3.fdb';" | isql-fb -q
        printf "create user SYSDBA password '%s';\ncommit;\n" "$FBT_PASSWORD" \
            | isql-fb -q -user SYSDBA "$FBT_DIR/security3.fdb"
    fi
    setsid /usr/sbin/firebird > "$FBT_DIR/server.out" 2>&1 < /dev/null &
    echo $! > "$FBT_DIR/server.pid"
    for _ in $(seq 1 200); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$FBT_PORT") 2>/dev/null; then
            echo "private Firebird server: pid $(cat "$FBT_DIR/server.pid"), port $FBT_PORT"
            return 0
        fi
        sleep 0.05
    done
    echo "the private Firebird server did not open port $FBT_PORT" >&2
    cat "$FBT_DIR/server.out" >&2
    return 1
}

stop() {
    [ -f "$FBT_DIR/server.pid" ] || return 0
    pid=$(cat "$FBT_DIR/server.pid")
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
    rm -f "$FBT_DIR/server.pid"
    echo "private Firebird server stopped"
}

case "${1:-}" in
    start) start ;;
    stop) stop ;;
    *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
