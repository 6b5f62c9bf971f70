#!/usr/bin/env bash
# Installs what is missing, builds the release server and starts it with working defaults:
# listening on 127.0.0.1:55443, storage in ./storage, logs in ./storage/logs.
# Extra arguments are passed to the server and replace the default listen address
# when they contain --listen.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

server=build/release/sorbel_server/sorbel_server_app/sorbel_server
if [ ! -x "$server" ]; then
    echo "The server program is not built yet: the libraries and their tests are, but the"
    echo "application shell that starts the server has not landed. Nothing to start."
    exit 0
fi

args=("$@")
if [[ " ${args[*]-} " != *" --listen"* && " ${args[*]-} " != *" -listen"* ]]; then
    args=(--listen 127.0.0.1:55443 --storage-dir ./storage --log-dir ./storage/logs "${args[@]}")
fi
exec "$server" "${args[@]}"
