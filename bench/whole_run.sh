#!/usr/bin/env bash
# Times whole conversions side by side: build/tesselor (option G, each display
# mode) against the floor (a process that reads the picture and writes the
# same number of bytes), ImageMagick and Pillow cutting the same tiles, where
# they are installed. Prints medians, ratios and peak memory.
# Usage: bench/whole_run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target tesselor make_bench_pictures >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/floor" bench/floor.c
build/tests/make_bench_pictures "$work"

# Median wall time in milliseconds of running "$@" in $work, $runs times.
median_ms() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    (cd "$work" && "$@" >/dev/null 2>&1 </dev/null)
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]/1000}'
}
# Peak resident memory in KB.
peak_kb() {
  (cd "$work" && /usr/bin/time -f %M "$@" 2>&1 >/dev/null </dev/null | tail -n 1)
}

# Debian's python3-pil belongs to the system's python3.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

printf '%-6s %-12s %10s %10s %10s\n' mode program median_ms ratio peak_kb
for job in "M13 0 300 200" "M12 1 630 330" "M11 2 630 330"; do
  read -r picture option width height <<<"$job"
  tesselor=$(median_ms "$PWD/build/tesselor" "$picture" "${option}G")
  bytes=$(cat "$work"/*.ico | wc -c)
  floor=$(median_ms "$work/floor" "$picture.GIF" "$bytes")
  printf '%-6s %-12s %10s %10s %10s\n' "$picture" tesselor "$tesselor" \
    "$(awk -v a="$tesselor" -v b="$floor" 'BEGIN{printf "%.2f", a/b}')" \
    "$(peak_kb "$PWD/build/tesselor" "$picture" "${option}G")"
  printf '%-6s %-12s %10s %10s %10s\n' "" floor "$floor" 1.00 "$(peak_kb "$work/floor" "$picture.GIF" "$bytes")"
  if command -v convert >/dev/null && convert -version 2>/dev/null | grep -q ImageMagick; then
    magick=$(median_ms convert "$picture.GIF" -crop "${width}x${height}+0+0" +repage -crop 30x30 +repage -depth 8 "gray:IM%03d.raw")
    printf '%-6s %-12s %10s %10s\n' "" imagemagick "$magick" "$(awk -v a="$magick" -v b="$tesselor" 'BEGIN{printf "%.1fx slower", a/b}')"
  fi
  if "$python" -c 'import PIL' 2>/dev/null; then
    pillow=$(median_ms "$python" "$PWD/bench/pillow_tiles.py" "$picture.GIF" "$width" "$height")
    printf '%-6s %-12s %10s %10s\n' "" pillow "$pillow" "$(awk -v a="$pillow" -v b="$tesselor" 'BEGIN{printf "%.1fx slower", a/b}')"
  fi
  rm -f "$work"/*.ico "$work"/*.TIX "$work"/*.raw
done
