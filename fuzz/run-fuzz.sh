#!/bin/sh
# Runs every libFuzzer program of a fuzz build in parallel for a number of
# seconds each and prints, per target, the executions, the coverage and the
# findings. Usage: fuzz/run-fuzz.sh <fuzz build folder> <seconds> [target...]
#
# Each target fuzzes a working copy of its seeds (<build>/fuzz-work/<target>/
# corpus, kept between runs); findings land in <build>/fuzz-work/<target>/
# findings (crash-, leak-, timeout-, oom-...; only this run's are listed).
# Copy one that matters, once mended, into fuzz/reproducers/<target>/.
# Exit status 1 when any target found something.
#
# FUZZ_WORKERS=n (default 1) runs each target as n libFuzzer processes on the
# shared corpus (-jobs=n -workers=n, each for the whole time); the executions
# printed are their sum, cov and ft the widest. Meant for one target at a
# time on a machine of n cores.
set -u
build=$(cd "$1" && pwd) || exit 2
seconds=$2
shift 2
workers=${FUZZ_WORKERS:-1}
case "$workers" in
'' | *[!0-9]* | 0) echo "fuzz: FUZZ_WORKERS must be a number of processes" >&2; exit 2 ;;
esac
source_dir=$(cd "$(dirname "$0")" && pwd)
targets=$*
if [ -z "$targets" ]; then
    targets=$(ls "$source_dir/targets" | sed -n 's/\.cpp$//p')
fi

# the targets' files live in memory where it can be had
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    TMPDIR=/dev/shm
    export TMPDIR
fi
# The longest input per target: a reader whose every input costs passes
# over the whole file gets a smaller bound, above its largest seed, so the
# fuzzer does not drift to big inputs that teach it nothing new (a disk
# image's zeros come from its size selector, a TAP's pilots are short).
max_len_of() {
    case "$1" in
    diskimage | tap) echo 32768 ;;
    fliplist) echo 4096 ;;
    settings | dos-channel | vdrive-bus | host-drive | rs232 | rsuser | printer-interface) echo 8192 ;;
    *) echo 262144 ;;
    esac
}

# a timeout of 10 s per input, 2 GiB per process
for t in $targets; do
    id=$(echo "$t" | tr '-' '_')
    bin="$build/tests/fuzz_$id"
    [ -x "$bin" ] || { echo "fuzz: $bin is missing" >&2; exit 2; }
    work="$build/fuzz-work/$t"
    mkdir -p "$work/corpus" "$work/findings"
    touch "$work/started"
    [ -d "$source_dir/corpus/$t" ] && cp -n "$source_dir/corpus/$t"/* "$work/corpus/" 2>/dev/null
    parallel=""
    [ "$workers" -gt 1 ] && parallel="-jobs=$workers -workers=$workers"
    # shellcheck disable=SC2086
    (cd "$work" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$bin" $parallel -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len_of "$t")" \
        -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" \
        > "$work/log" 2>&1) &
done
wait

status=0
printf '%-18s %12s %8s %8s  %s\n' target executions cov ft findings
for t in $targets; do
    work="$build/fuzz-work/$t"
    # with workers, the log holds each one's log in turn: executions summed,
    # the widest coverage
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | awk '{ n += $1 } END { if (NR) print n }')
    cov=$(grep -E '^#[0-9]+' "$work/log" | sed -n 's/.*cov: \([0-9]*\).*/\1/p' | sort -n | tail -n 1)
    ft=$(grep -E '^#[0-9]+' "$work/log" | sed -n 's/.*ft: \([0-9]*\).*/\1/p' | sort -n | tail -n 1)
    # what this run found (earlier findings stay in the folder)
    findings=$(find "$work/findings" -maxdepth 1 -type f -newer "$work/started" -printf '%f ' 2>/dev/null)
    if [ ! -s "$work/log" ] || [ -z "$execs" ]; then
        findings="${findings}did not run, see $work/log"
    fi
    if grep -qE '^==[0-9]+==ERROR|^SUMMARY: |ALARM: working on the last Unit|out-of-memory' "$work/log"; then
        [ -n "$findings" ] || findings="see $work/log"
    fi
    [ -n "$findings" ] && status=1
    printf '%-18s %12s %8s %8s  %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${findings:-none}"
done
exit $status
