#!/usr/bin/env bash
# Times whole conversions side by side, on pictures it makes itself with
# giflib: build/tesselor (option G, each display mode) against the floor (a
# process that reads the picture and writes files of the sizes tesselor
# writes, one system call each), and against ImageMagick and Pillow cutting
# the same scan area into transposed 30 x 30 tiles of raw bytes, where they
# are installed. Every program runs RUNS times in the same scratch directory,
# its output files overwritten each time; bench/run_timer.c times the process
# alone (fork to exit, no shell around it) and reads its peak memory.
# Prints the medians, the ratios and whether each goal is met.
# Usage: bench/whole_run.sh [RUNS]   (TMPDIR=/dev/shm to write to memory only)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target tesselor make_bench_pictures >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/floor" bench/floor.c
cc -O2 -o "$work/run_timer" bench/run_timer.c
build/tests/make_bench_pictures "$work"
tesselor=$PWD/build/tesselor

# "MEDIAN_MS PEAK_KB" of running "$@" $runs times in $work.
timed() { "$work/run_timer" "$runs" "$work" "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Debian's python3-pil belongs to the system's python3.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
have_magick=0
if command -v convert >/dev/null && convert -version 2>/dev/null | grep -q ImageMagick; then have_magick=1; fi
have_pillow=0
if "$python" -c 'import PIL' 2>/dev/null; then have_pillow=1; fi

echo "whole runs, median of $runs, in $work ($(df -T "$work" | awk 'NR == 2 { print $2 }')), $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-8s %-12s %9s %9s %9s %9s  %s\n' picture program ms 'x floor' 'peak KB' 'x floor' 'tesselor is'
worst_time=0 worst_memory=0 least_magick=1000000 least_pillow=1000000
for job in "M13PIC 0 300 200" "M12PIC 1 630 330" "M11PIC 2 630 330"; do
  read -r picture option width height <<<"$job"
  # One run first, to learn what tesselor writes: the floor writes as much.
  (cd "$work" && rm -f ./*.ico ./*.TIX && "$tesselor" "$picture" "${option}G" >/dev/null </dev/null)
  mapfile -t sizes < <(cd "$work" && stat -c %s ./*.ico ./*.TIX)
  bytes=$(printf '%s\n' "${sizes[@]}" | awk '{ s += $1 } END { print s }')
  read -r t_ms t_kb < <(timed "$tesselor" "$picture" "${option}G")
  read -r f_ms f_kb < <(timed ./floor "$picture.GIF" "${sizes[@]}")
  time_ratio=$(ratio "$t_ms" "$f_ms") memory_ratio=$(ratio "$t_kb" "$f_kb")
  worst_time=$(awk -v a="$worst_time" -v b="$time_ratio" 'BEGIN { print (b > a ? b : a) }')
  worst_memory=$(awk -v a="$worst_memory" -v b="$memory_ratio" 'BEGIN { print (b > a ? b : a) }')
  printf '%-8s %-12s %9s %9s %9s %9s  %s\n' "$picture" tesselor "$t_ms" "$time_ratio" "$t_kb" "$memory_ratio" \
    "(${#sizes[@]} files, $bytes bytes)"
  printf '%-8s %-12s %9s %9s %9s %9s\n' "" floor "$f_ms" 1.00 "$f_kb" 1.00
  if ((have_magick)); then
    read -r m_ms m_kb < <(timed convert "$picture.GIF" -crop "${width}x${height}+0+0" +repage -crop 30x30 +repage \
      -transpose -depth 8 gray:IM.raw)
    faster=$(ratio "$m_ms" "$t_ms")
    least_magick=$(awk -v a="$least_magick" -v b="$faster" 'BEGIN { print (b < a ? b : a) }')
    printf '%-8s %-12s %9s %9s %9s %9s  %sx faster\n' "" imagemagick "$m_ms" "$(ratio "$m_ms" "$f_ms")" "$m_kb" \
      "$(ratio "$m_kb" "$f_kb")" "$faster"
  fi
  if ((have_pillow)); then
    read -r p_ms p_kb < <(timed "$python" "$PWD/bench/pillow_tiles.py" "$picture.GIF" "$width" "$height")
    faster=$(ratio "$p_ms" "$t_ms")
    least_pillow=$(awk -v a="$least_pillow" -v b="$faster" 'BEGIN { print (b < a ? b : a) }')
    printf '%-8s %-12s %9s %9s %9s %9s  %sx faster\n' "" pillow "$p_ms" "$(ratio "$p_ms" "$f_ms")" "$p_kb" \
      "$(ratio "$p_kb" "$f_kb")" "$faster"
  fi
  rm -f "$work"/*.ico "$work"/*.TIX "$work"/*.raw
done

verdict() { awk -v v="$1" -v goal="$2" -v op="$3" 'BEGIN { print ((op == "<=" ? v <= goal : v >= goal) ? "met" : "NOT met") }'; }
echo
echo "goals:"
printf '  time within 1.5x of the floor:  worst %sx  %s\n' "$worst_time" "$(verdict "$worst_time" 1.5 '<=')"
printf '  peak memory at most 2x floor:   worst %sx  %s\n' "$worst_memory" "$(verdict "$worst_memory" 2 '<=')"
if ((have_magick)); then
  printf '  10x faster than ImageMagick:    least %sx  %s\n' "$least_magick" "$(verdict "$least_magick" 10 '>=')"
fi
if ((have_pillow)); then
  printf '  10x faster than Pillow:         least %sx  %s\n' "$least_pillow" "$(verdict "$least_pillow" 10 '>=')"
fi
