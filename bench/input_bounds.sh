#!/usr/bin/env bash
# Times the inputs whose size the programs cannot choose against the goal:
# at most 1 s per 100 MB of input on one core and at most 64 MB of peak
# memory, whatever the input declares. Each row is one whole run, timed with
# GNU time (elapsed seconds, maximum resident set size), its files (standard
# input too) in a scratch directory on tmpfs, its output to /dev/null.
#
# Usage: bench/input_bounds.sh [SIZE_MB]   (default 100: the size of each input)
# Environment: BUILD=directory   the build to time (default build/, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${1:-100}
build=${BUILD:-}
if [ -z "$build" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j4 --target tesselor tscor >/dev/null
  build=build
fi
tesselor=$(realpath "$build/tesselor")
tscor=$(realpath "$build/tscor")
[ -x /usr/bin/time ] || { echo "GNU time is needed (Debian package time)" >&2; exit 2; }
scratch=$(mktemp -d -p "${MEMORY_DIR:-/dev/shm}")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
cp "$OLDPWD/examples/SAMPLE.GIF" PIC.GIF
# A 1 x 1 GIF89a picture: the converter asks "Proceed anyway(Y/N)?".
printf 'GIF89a\1\0\1\0\200\0\0\0\0\0\377\377\377,\0\0\0\0\1\0\1\0\0\2\2D\1\0;' >OLD.GIF

bytes=$((size_mb * 1024 * 1024))
failed=0
printf '| input | MB | seconds | peak MB | s per 100 MB |\n|---|---|---|---|---|\n'
# row NAME INPUT_MB STANDARD_INPUT PROGRAM [ARGUMENT...]: one run, no shell
# around it, standard output and error to /dev/null.
row() {
  local name=$1 megabytes=$2 input=$3
  shift 3
  local seconds peak_kb
  # The programs' own status is not the point here (some inputs end in an error).
  /usr/bin/time -o measured -f '%e %M' "$@" <"$input" >/dev/null 2>&1 || true
  read -r seconds peak_kb < <(tail -1 measured)
  local per100 peak_mb
  per100=$(awk -v s="$seconds" -v m="$megabytes" 'BEGIN { printf "%.2f", s * 100 / m }')
  peak_mb=$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')
  local verdict=""
  if awk -v p="$per100" -v k="$peak_kb" 'BEGIN { exit !(p > 1 || k > 65536) }'; then
    verdict=" (above the goal)"
    failed=1
  fi
  printf '| %s | %s | %s | %s | %s%s |\n' "$name" "$megabytes" "$seconds" "$peak_mb" "$per100" "$verdict"
}

head -c "$bytes" < <(yes ,) >answers
row "refused answers (\`yes ,\`) to tscor" "$size_mb" answers "$tscor"
head -c "$bytes" /dev/zero >zeros
row "one line of zero bytes to tscor" "$size_mb" zeros "$tscor"
row "zero bytes at \"Proceed anyway(Y/N)?\"" "$size_mb" zeros "$tesselor" OLD 1
rm -f answers zeros
{ printf '45\r\n'; head -c "$bytes" /dev/zero | tr '\0' ' '; printf '7\r\n'; } >cordinat.tsf
row "co-ordinate file: \`45\`, spaces, \`7\`" "$size_mb" /dev/null "$tesselor" PIC 1G-
{ head -c "$bytes" /dev/zero | tr '\0' '0'; printf '90\r\n'; } >cordinat.tsf
row "co-ordinate file: a field of zeros, then \`90\`" "$size_mb" /dev/null "$tesselor" PIC 1G-
truncate -s 4G cordinat.tsf
row "co-ordinate file: a 4 GB sparse file" 4096 /dev/null "$tesselor" PIC 1G-
rm -f cordinat.tsf
exit "$failed"
