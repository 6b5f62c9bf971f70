#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the server needs.
# Idempotent and quiet when everything is already present.
set -euo pipefail

PACKAGES=(
    build-essential g++ cmake ninja-build ccache lld pkg-config git
    # The test build's compiler and its sanitizers' run-time
    clang libclang-rt-dev
    qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-5compat-dev
    libqt6sql6-sqlite qt6-image-formats-plugins
    libsqlite3-dev libssl-dev zlib1g-dev libbz2-dev ca-certificates
    libmd4c-dev libmd4c-html0-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    # Real peers of the tests: TLS, HTTP, LDAP, SMTP, HTTP/2 push, archives, the database shell
    openssl curl slapd ldap-utils python3-aiosmtpd nghttp2-server
    p7zip-full zip unzip sqlite3 nodejs
    # The HTML sanitiser and the Markdown renderer that the browser client's archive embeds
    node-dompurify libjs-marked
    # The MIME database of downloads; the browsers of the web client's tests
    shared-mime-info chromium firefox-esr
    # The TLS scanner run by hand against a listener
    testssl.sh
)

# One query for every package: a query per package took about ten seconds on a loaded machine,
# at the start of every test run.
declare -A installed=()
while IFS=$'\t' read -r name status; do
    if [ "$status" = "install ok installed" ]; then
        installed[$name]=1
    fi
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for package in "${PACKAGES[@]}"; do
    if [ -z "${installed[$package]:-}" ]; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# Debian starts the daemons of the packages it installs; the tests start their own slapd,
# so none is started here (policy-rc.d answering 101 forbids it for this install).
if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod 755 /usr/sbin/policy-rc.d
    trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
