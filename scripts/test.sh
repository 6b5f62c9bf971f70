#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer build and runs every test.
# Extra arguments go to ctest (for example -R ArgList).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh

jobs=$(nproc)
# intercept_tls_get_addr=0: LeakSanitizer's record of the dynamic TLS of loaded modules can hold
# a bogus block with this glibc, and its leak check at exit then crashes depending on the
# memory layout; without the record it scans static TLS and every heap block as before.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
# Tests spend a good part of their time waiting on servers, browsers and other processes (on
# 2 cores, two shards at a time kept the cores 61 % busy): two shards per core keep them busy.
ctest --preset test -j "$((jobs * 2))" "$@"
