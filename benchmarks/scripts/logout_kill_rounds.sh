#!/usr/bin/env bash
# Whether a logout that was answered survives a crash: in each round a browser logs in over
# REST, logs out, and the server is killed (SIGKILL) the moment the logout's answer has arrived;
# after a restart the logged-out cookie is tried again. Prints the rounds in which it worked
# again (it must be none) and ends with status 1 if there was any. A second browser's session,
# logged in before and kept, must work after each restart: otherwise the round shows nothing
# (the script ends with status 2).
#
# Usage: benchmarks/scripts/logout_kill_rounds.sh [server program] [rounds]
# (default: the release build's server, 10 rounds). The server listens on 127.0.0.1 only, with
# its storage in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../.."

server=${1:-build/release/sorbel_server/sorbel_server_app/sorbel_server}
rounds=${2:-10}
port=${PORT:-56443}
folder=$(mktemp -d)
trap 'kill -9 "${pid:-0}" 2>/dev/null || true; rm -rf "$folder"' EXIT

# Extra arguments go to the server (the first start creates the user and serves as well).
start_server() {
    "$server" --listen "127.0.0.1:$port" --storage-dir "$folder/storage" --log-dir "$folder/logs" "$@" \
        >>"$folder/server.out" 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
        if curl -sk -o /dev/null "https://127.0.0.1:$port/api/v1/status"; then
            return 0
        fi
        sleep 0.1
    done
    echo "the server did not start" >&2
    exit 2
}

start_server --create-admin --username admin --password "Pw-kill-rounds-1"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true

login() {
    curl -sk -D - -o /dev/null --data-binary '{"userName": "admin", "password": "Pw-kill-rounds-1"}' \
        "https://127.0.0.1:$port/api/v1/login" | tr -d '\r' | sed -n 's/^[Ss]et-[Cc]ookie: \(SorbelUserSessionId=[0-9a-f]*\).*/\1/p'
}

came_back=0
for round in $(seq 1 "$rounds"); do
    start_server
    kept=$(login)
    cookie=$(login)
    if [ -z "$cookie" ] || [ -z "$kept" ]; then
        echo "round $round: the login failed" >&2
        exit 2
    fi
    status=$(curl -sk -o /dev/null -w '%{http_code}' -X POST -H "Cookie: $cookie" \
        "https://127.0.0.1:$port/api/v1/logout")
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    if [ "$status" != 200 ]; then
        echo "round $round: the logout was answered $status" >&2
        exit 2
    fi
    start_server
    after=$(curl -sk -o /dev/null -w '%{http_code}' -H "Cookie: $cookie" "https://127.0.0.1:$port/api/v1/status")
    kept_after=$(curl -sk -o /dev/null -w '%{http_code}' -H "Cookie: $kept" "https://127.0.0.1:$port/api/v1/status")
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    if [ "$kept_after" != 200 ]; then
        echo "round $round: the kept session was answered $kept_after after the restart" >&2
        exit 2
    fi
    if [ "$after" = 200 ]; then
        came_back=$((came_back + 1))
        echo "round $round: the logged-out session works again"
    fi
done
echo "logged-out sessions that worked again after kill -9: $came_back of $rounds"
[ "$came_back" = 0 ]
