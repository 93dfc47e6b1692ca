#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make test on a clean clone of HEAD beside a full load of other work, as a
# shared builder or a contributor's busy desktop would give it: 2 x nproc
# processes that only spin, and with BUSY_DISK=1 one that keeps writing a
# file. Runs make test RUNS times in a row in the same clone (the first
# builds everything), prints each run's failures, ends the load and exits
# non-zero when any run failed.
#
#   tools/busy_test.sh [RUNS]      (default 3)
#
# BUSY=0: the same runs without the load, for comparison. BUSY_DIR: where
# the clone goes (default: a new directory under TMPDIR, kept for a look at
# the logs, busy-N.log). The browser tests use build-web/chromium and
# tests/web/node_modules of this tree when they are there (else the clone's
# browser tests skip, as on a fresh machine); GUB_LUIT passes through.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
busy=${BUSY:-1}
dir=${BUSY_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/gub-busy.XXXXXX")}

git clone -q --no-local "$src" "$dir/src"
cd "$dir/src"
if [ -d "$src/build-web/chromium" ]; then
    mkdir -p build-web && cp -a "$src/build-web/chromium" build-web/
fi
if [ -d "$src/tests/web/node_modules" ]; then
    cp -a "$src/tests/web/node_modules" tests/web/
fi

pids=()
run_pid=
stop_load() {
    # A run stopped half-way: make and everything it started, as one group.
    [ -n "$run_pid" ] && kill -- "-$run_pid" 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
    rm -f "$dir/disk.bin"
}
trap stop_load EXIT
trap 'exit 130' INT TERM
if [ "$busy" = 1 ]; then
    n=$((2 * $(nproc)))
    for _ in $(seq "$n"); do
        sh -c 'while :; do :; done' &
        pids+=($!)
    done
    if [ "${BUSY_DISK:-0}" = 1 ]; then
        sh -c "while :; do dd if=/dev/zero of='$dir/disk.bin' bs=1M count=1024 conv=fsync 2>/dev/null; done" &
        pids+=($!)
    fi
    echo "load: $n spinning processes$([ "${BUSY_DISK:-0}" = 1 ] && echo ' and a disk writer')"
else
    echo "load: none"
fi

failed=0
for i in $(seq "$runs"); do
    log="$dir/busy-$i.log"
    t0=$(date +%s)
    # In a process group of its own, waited for in the background, so that
    # a stop ends it at once.
    setsid make test >"$log" 2>&1 &
    run_pid=$!
    if wait "$run_pid"; then result=passed; else result=FAILED; failed=1; fi
    run_pid=
    echo "run $i: $result in $(($(date +%s) - t0)) s ($log)"
    # ctest's list of failed tests, the browser tests' failed cases, the
    # sanitizers' and Wine's own reports.
    sed -n '/The following tests FAILED:/,/^Errors while running CTest/p' "$log"
    grep -E '^FAIL |^\[  FAILED  \]|ERROR: (Address|Undefined)Sanitizer|^make(\[[0-9]+\])?: \*\*\*' "$log" | sort -u || true
done
stop_load
echo "the clone and its logs: $dir"
exit "$failed"
