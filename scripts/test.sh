#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer build and runs every test.
# Extra arguments go to ctest (for example -R ArgList).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh

# The processors this process may use: nproc honours the affinity (taskset, a cpuset), and a
# CPU quota of the control group (a container limited to two processors' time on a larger
# machine) bounds them further, rounded up.
jobs=$(nproc)
quota_cpus() {
    local quota period
    if [ -r /sys/fs/cgroup/cpu.max ]; then
        read -r quota period < /sys/fs/cgroup/cpu.max || return 0
    elif [ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ] && [ -r /sys/fs/cgroup/cpu/cpu.cfs_period_us ]; then
        quota=$(cat /sys/fs/cgroup/cpu/cpu.cfs_quota_us)
        period=$(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us)
    else
        return 0
    fi
    case "$quota" in max | -1 | '') return 0 ;; esac
    [ "${period:-0}" -gt 0 ] && echo $(((quota + period - 1) / period))
}
quota=$(quota_cpus)
if [ -n "$quota" ] && [ "$quota" -gt 0 ] && [ "$quota" -lt "$jobs" ]; then
    jobs=$quota
fi
# intercept_tls_get_addr=0: LeakSanitizer's record of the dynamic TLS of loaded modules can hold
# a bogus block with this glibc, and its leak check at exit then crashes depending on the
# memory layout; without the record it scans static TLS and every heap block as before.
# allocator_release_to_os_interval_ms=-1: the allocator keeps the memory freed by a test for
# the next allocations instead of handing it back to the system every few seconds and faulting
# it in again (with the shootdowns that go with it, a few percent of the tests' time). What is
# checked is the same: the quarantine and every check work as before.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0:allocator_release_to_os_interval_ms=-1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
# Tests spend a good part of their time waiting on servers, browsers and other processes, so
# one shard per core leaves the cores idle (on 2 cores, two shards at a time kept them 61 %
# busy). More than two per core does not pay either: every shard then costs more processor
# time (on 2 cores, 24 shards took 414-435 s of it at four at a time and 519-555 s at six, and
# ended 15-20 % later). Two shards per core, and at most 16 at once to bound the memory (the
# largest shard holds about 2 GB).
test_jobs=$((jobs * 2 < 16 ? jobs * 2 : 16))
ctest --preset test -j "$test_jobs" "$@"
