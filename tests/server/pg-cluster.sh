#!/usr/bin/env bash
# The private PostgreSQL cluster of the server tests.
#   pg-cluster.sh start DIR   makes a new cluster in DIR/data and starts it
#   pg-cluster.sh stop DIR    stops it and removes DIR
# The server listens on a Unix socket in DIR only, never on TCP, and trusts
# local connections, except those of members of quillon_password_required,
# which must give their password; its superuser is quillon_admin. Its
# synchronous standby never connects (see below). Durability
# is switched off: the cluster lives for one test run. With
# QUILLON_PG_DURABLE=1 it is kept, so that every commit waits for its write to
# reach the disk as on a real server (the benchmarks time saves so). initdb refuses to run as root, so
# root runs the server as nobody, with DIR owned by nobody.
set -euo pipefail

bindir=${QUILLON_PG_BINDIR:-/usr/lib/postgresql/15/bin}
usage="usage: $0 start|stop DIR"
[ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
action=$1
dir=$2
data=$dir/data

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

stop_cluster() {
    if [ -f "$data/postmaster.pid" ]; then
        as_owner "$bindir/pg_ctl" -D "$data" -m "$1" -w stop >/dev/null || true
    fi
}

case $action in
start)
    # A cluster left by an interrupted run goes first.
    stop_cluster immediate
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody: "$dir"
    fi
    chmod 700 "$dir"
    if ! as_owner test -w "$dir"; then
        echo "$0: nobody cannot reach $dir: its parent folders must be searchable by others" >&2
        exit 1
    fi
    as_owner "$bindir/initdb" -D "$data" -U quillon_admin --auth=trust --encoding=UTF8 --no-locale --no-sync \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    # Members of the role quillon_password_required (made by the tests that
    # need it) sign in with their password, as on a real server.
    as_owner sed -i '1i local all +quillon_password_required scram-sha-256' "$data/pg_hba.conf"
    # A synchronous standby is named that never comes: a transaction that asks
    # for synchronous_commit=on is committed and then waits, so that a test
    # can end its session after the commit and before the answer. Every other
    # commit waits for the local disk at most (synchronous_commit=local).
    options="-c listen_addresses='' -c unix_socket_directories='$dir' -c synchronous_standby_names=quillon_never"
    if [ "${QUILLON_PG_DURABLE:-0}" != 1 ]; then
        options="$options -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    else
        options="$options -c synchronous_commit=local"
    fi
    if ! as_owner "$bindir/pg_ctl" -D "$data" -l "$dir/server.log" -w -t 60 -o "$options" start >/dev/null; then
        cat "$dir/server.log" >&2 || true
        exit 1
    fi
    echo "PostgreSQL cluster started: host=$dir"
    ;;
stop)
    stop_cluster fast
    rm -rf "$dir"
    ;;
*)
    echo "$usage" >&2
    exit 2
    ;;
esac
