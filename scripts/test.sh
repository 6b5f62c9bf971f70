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

# The memory the shards may use bounds them as well: the control group's limit (cgroup v2
# memory.max, v1 memory.limit_in_bytes, the lowest on the way up from this process's group) and
# what the machine has available now (MemAvailable), each shard counted at the peak of the
# largest one: under the sanitizers one network_message_processor_tests shard peaked at 2.6 GiB
# (maximum resident set, /usr/bin/time -v; its other shards 1.0-1.4 GiB), counted as 3 GiB. A
# runner that starts more shards than its memory holds gets them killed or swapping (four of
# them went from 3.5 to 6.4 GB within half a minute). SORBEL_TEST_SHARD_MIB sets another figure.
shard_mib=${SORBEL_TEST_SHARD_MIB:-3072}
cgroup_limit_bytes() {
    local lowest='' line group dir file value
    while IFS= read -r line; do
        group=${line#*:*:}
        case "$line" in
        0::*) dir=/sys/fs/cgroup file=memory.max ;;
        *:memory:*) dir=/sys/fs/cgroup/memory file=memory.limit_in_bytes ;;
        *) continue ;;
        esac
        [ -d "$dir$group" ] || group=/
        while :; do
            if [ -r "$dir$group/$file" ]; then
                value=$(cat "$dir$group/$file")
                case "$value" in
                '' | max) ;;
                *) if [ -z "$lowest" ] || [ "$value" -lt "$lowest" ]; then lowest=$value; fi ;;
                esac
            fi
            [ "$group" = / ] && break
            group=$(dirname "$group")
        done
    done </proc/self/cgroup
    echo "$lowest"
}
memory_mib=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
limit=$(cgroup_limit_bytes)
if [ -n "$limit" ] && [ "$((limit / 1048576))" -lt "${memory_mib:-$((limit / 1048576))}" ]; then
    memory_mib=$((limit / 1048576))
fi
if [ -n "$memory_mib" ]; then
    memory_jobs=$((memory_mib / shard_mib > 0 ? memory_mib / shard_mib : 1))
    if [ "$memory_jobs" -lt "$test_jobs" ]; then
        echo "test.sh: $memory_mib MiB of memory for the tests, $shard_mib MiB per shard:" \
            "$memory_jobs shards at once instead of $test_jobs"
        test_jobs=$memory_jobs
    fi
fi
ctest --preset test -j "$test_jobs" "$@"
