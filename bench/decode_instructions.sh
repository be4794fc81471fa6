#!/usr/bin/env bash
# Instructions per decode of each picture of the decoder benchmark, by
# callgrind: the same from run to run, where times on a shared machine are
# not. For each tesselor/... benchmark, decode_benchmark runs under callgrind
# and the inclusive count of decodeFast over all its calls is divided by the
# number of calls (the first call's own extra, such as growing the unframed
# buffer, is spread over the others: a few dozen instructions a call).
#
# Usage: bench/decode_instructions.sh DECODE_BENCHMARK [FILTER]
#   DECODE_BENCHMARK  a decode_benchmark binary (-DTESSELOR_BUILD_BENCH=ON)
#   FILTER            a regular expression on the benchmark names (default: all of tesselor's)
set -euo pipefail
benchmark=$(realpath "$1")
filter=${2:-.}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t names < <("$benchmark" --benchmark_list_tests | grep '^tesselor/' | grep -E -- "$filter" | sed 's|/min_time:.*||')
printf '%-55s %7s %15s\n' benchmark calls 'instr/decode'
for name in "${names[@]}"; do
  pattern="^$(printf '%s' "$name" | sed 's/[][()+.*^$|\\]/\\&/g')/"
  valgrind --tool=callgrind --callgrind-out-file="$work/out" --compress-strings=no --compress-pos=no \
    "$benchmark" --benchmark_filter="$pattern" >/dev/null 2>&1
  # Call sites of decodeFast: a cfn= line naming it, then calls=N, then a
  # cost line whose second field is the inclusive count of those calls.
  awk '
    /^cfn=/ { target = ($0 ~ /tesselor::decodeFast\(/); next }
    /^calls=/ { if (target) { split(substr($0, 7), c, " "); calls += c[1]; take = 1 } ; next }
    take { cost += $2; take = 0; target = 0 }
    END { if (calls == 0) { print "0 0" } else { printf "%d %.0f\n", calls, cost / calls } }
  ' "$work/out" | {
    read -r calls per
    printf '%-55s %7s %15s\n' "$name" "$calls" "$per"
  }
done
