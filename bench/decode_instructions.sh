#!/usr/bin/env bash
# Instructions per decode of each picture of the decoder benchmark, by
# callgrind: the same from run to run, where times on a shared machine are
# not. For each tesselor/... benchmark, decode_benchmark runs under callgrind
# twice, with one and with three repetitions, and the difference in the
# inclusive count of decodeFast is divided by the difference in its calls:
# what only the first call does (growing the unframed buffer) drops out.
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
# "CALLS COST" of decodeFast in one run under callgrind: the call sites of
# decodeFast are a cfn= line naming it, then calls=N, then a cost line whose
# second field is the inclusive count of those calls.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$work/out" --compress-strings=no --compress-pos=no \
    "$benchmark" --benchmark_filter="$1" --benchmark_repetitions="$2" >/dev/null 2>&1
  awk '
    /^cfn=/ { target = ($0 ~ /tesselor::decodeFast\(/); next }
    /^calls=/ { if (target) { split(substr($0, 7), c, " "); calls += c[1]; take = 1 }; next }
    take { cost += $2; take = 0; target = 0 }
    END { printf "%d %.0f\n", calls, cost }
  ' "$work/out"
}
for name in "${names[@]}"; do
  pattern="^$(printf '%s' "$name" | sed 's/[][()+.*^$|\\]/\\&/g')/"
  read -r calls1 cost1 < <(count "$pattern" 1)
  read -r calls3 cost3 < <(count "$pattern" 3)
  if ((calls3 > calls1)); then
    per=$(awk -v a="$cost1" -v b="$cost3" -v m="$calls1" -v n="$calls3" 'BEGIN { printf "%.0f", (b - a) / (n - m) }')
  else
    per=?
  fi
  printf '%-55s %7s %15s\n' "$name" "$((calls3 - calls1))" "$per"
done
