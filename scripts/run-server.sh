#!/usr/bin/env bash
# Installs what is missing, builds the release server and starts it with working defaults:
# listening on 127.0.0.1:55443, storage in ./storage, logs in the folder "logs" of the
# storage folder. Extra arguments are passed to the server; an option among them replaces
# only its own default.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

server=build/release/sorbel_server/sorbel_server_app/sorbel_server
if [ ! -x "$server" ]; then
    echo "The build ended without the server program: $server is missing." >&2
    exit 1
fi

args=("$@")

# The value of an option the caller gave (--name V, -name V, --name=V or -name=V); fails
# when the option is not given.
option_value() {
    local name=$1 i
    for ((i = 0; i < ${#args[@]}; i++)); do
        case "${args[i]}" in
            --"$name" | -"$name")
                printf '%s' "${args[i + 1]-}"
                return 0
                ;;
            --"$name"=* | -"$name"=*)
                printf '%s' "${args[i]#*=}"
                return 0
                ;;
        esac
    done
    return 1
}

# Each default stands unless the caller gives that option; the logs go beside the storage.
defaults=()
option_value listen >/dev/null || defaults+=(--listen 127.0.0.1:55443)
if ! storage=$(option_value storage-dir); then
    storage=./storage
    defaults+=(--storage-dir "$storage")
fi
option_value log-dir >/dev/null || defaults+=(--log-dir "$storage/logs")

exec "$server" "${defaults[@]}" "${args[@]}"
