#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests and the benchmark, on 127.0.0.1 only.
#   cluster.sh start <state-folder> [--fast] [--small-lock-table] [--pauses]
#                                              make and start one; writes <state-folder>/conninfo
#   cluster.sh stop <state-folder>             stop it and remove its files
#   cluster.sh restart <state-folder>          stop and start it again on the same port
#   cluster.sh kill <state-folder>             end the server at once (immediate shutdown)
# --fast turns fsync off: for tests that never crash the server machine, not for measurements.
# --small-lock-table gives it the smallest lock table the server takes (a few hundred locks), for
# the tests that fill it; the usual one holds about ten times the default, so that none of the
# tests running at once ever meets a full one.
# --pauses sets zelta.pause_between_lock_steps: a record's lock statement then waits, between
# its two steps, for a lock a test may hold (tests/support/pauses.h), for the tests alone; the
# benchmark's server, as an installation's, runs without it.
# The server refuses to run as root: then the cluster belongs to "nobody".
set -euo pipefail

cmd="${1:?usage: cluster.sh start|stop|restart|kill <state-folder> [--fast] [--small-lock-table] [--pauses]}"
state="${2:?state folder}"
fast=""
small_locks=""
pauses=""
for flag in "${@:3}"; do
    case "$flag" in
    --fast) fast=1 ;;
    --small-lock-table) small_locks=1 ;;
    --pauses) pauses=1 ;;
    *) echo "cluster.sh: unknown option $flag" >&2; exit 2 ;;
    esac
done

bindir=""
for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && bindir="$d"
done
[ -n "$bindir" ] || { echo "cluster.sh: PostgreSQL server programs not found (package postgresql)" >&2; exit 1; }

# From "/": the caller's folder may be closed to the cluster's user (root's 0700 home), and the
# server's programs look up their own path from their working folder.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        (cd / && exec runuser -u nobody -- "$@")
    else
        (cd / && exec "$@")
    fi
}

pgctl() { as_owner "$bindir/pg_ctl" -D "$(cat "$state/pgdir")/data" "$@"; }

case "$cmd" in
start)
    mkdir -p "$state"
    if [ -f "$state/pgdir" ] && [ -d "$(cat "$state/pgdir")" ]; then
        "$0" stop "$state" || true
    fi
    # Under /tmp: the server's user must reach it whatever folder the checkout is in.
    dir=$(mktemp -d /tmp/zelta-pg-XXXXXX)
    chmod 0755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown nobody "$dir"
    echo "$dir" > "$state/pgdir"
    as_owner "$bindir/initdb" -D "$dir/data" -U zelta -A trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 \
        || { cat "$dir/initdb.log" >&2; exit 1; }
    {
        echo "listen_addresses = '127.0.0.1'"
        echo "include 'port.conf'"
        echo "unix_socket_directories = '$dir'"
        if [ -n "$small_locks" ]; then
            echo "max_connections = 20"
            echo "shared_buffers = 16MB"
            echo "max_locks_per_transaction = 10"
            echo "max_worker_processes = 2"
            echo "autovacuum_max_workers = 1"
            echo "max_wal_senders = 0"
        else
            echo "max_connections = 300"
            echo "shared_buffers = 256MB"
            echo "max_locks_per_transaction = 256"
        fi
        if [ -n "$pauses" ]; then
            echo "zelta.pause_between_lock_steps = on"
        fi
        if [ -n "$fast" ]; then
            echo "fsync = off"
            echo "synchronous_commit = off"
            echo "full_page_writes = off"
        fi
    } >> "$dir/data/postgresql.conf"
    # A port found free is free only until another program takes it, before the server binds
    # it: then another one.
    started=""
    for _ in 1 2 3 4 5; do
        port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        echo "port = $port" | as_owner tee "$dir/data/port.conf" >/dev/null
        rm -f "$dir/server.log"
        if pgctl -l "$dir/server.log" -w -t 60 start >/dev/null 2>&1; then
            started=1
            break
        fi
        grep -q "could not bind" "$dir/server.log" || break
    done
    [ -n "$started" ] || { cat "$dir/server.log" >&2; exit 1; }
    echo "$port" > "$state/port"
    "$bindir/createdb" -h 127.0.0.1 -p "$port" -U zelta zelta
    echo "host=127.0.0.1 port=$port user=zelta dbname=zelta" > "$state/conninfo"
    cat "$state/conninfo"
    ;;
stop)
    [ -f "$state/pgdir" ] || exit 0
    dir=$(cat "$state/pgdir")
    if [ -d "$dir/data" ]; then
        pgctl -m immediate -w -t 60 stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    rm -f "$state/pgdir" "$state/conninfo" "$state/port"
    ;;
restart)
    pgctl -m fast -w -t 60 stop >/dev/null 2>&1 || true  # after kill: only the start
    pgctl -l "$(cat "$state/pgdir")/server.log" -w -t 60 start >/dev/null
    ;;
kill)
    pgctl -m immediate -w -t 60 stop >/dev/null
    ;;
*)
    echo "cluster.sh: unknown command $cmd" >&2
    exit 2
    ;;
esac
