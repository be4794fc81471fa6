#!/usr/bin/env bash
# Times tessprep --icons against plain tessprep of the same build on the
# same batch, side by side:
#   tessprep --icons --force --quiet photo1.jpg ... photo8.jpg
#       (a folder each: the GIF, the co-ordinate file, the converter run in
#       the process, its icon image files and index, the icon sheet PNG)
#   tessprep --force --quiet photo1.jpg ... photo8.jpg   (the GIFs alone)
# The photographs are 4000 x 3000 JPEGs (quality 90) of smooth libvips
# perlin noise as colours, each its own, made here with vips.
# bench/run_timer.c runs the pair PAIRS times, taking turns, each run alone
# with no shell around it, and prints the medians. Goal: --icons in at most
# 1.15 times the plain run's time.
# Usage: bench/tessprep_icons.sh [PAIRS]
# Environment: BUILD=directory   the build to time (default build/, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-11}
command -v vips >/dev/null || { echo "vips is not installed (libvips-tools)" >&2; exit 2; }
build=${BUILD:-}
if [ -z "$build" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j4 --target tessprep tixview >/dev/null
  build=build
fi
tessprep=$(realpath "$build/tessprep")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/run_timer" bench/run_timer.c

source bench/batch_photos.sh
make_batch_photos

# Each once, to check that they do the job and to warm the caches.
(cd "$work" && "$tessprep" --icons --force --quiet "${photos[@]}" && "$tessprep" --force --quiet "${photos[@]}")
for photo in 1 2 3 4 5 6 7 8; do
  [ "$(head -c 6 "$work/PHOTO${photo}_.GIF")" = GIF87a ] || { echo "PHOTO${photo}_.GIF is not GIF87a" >&2; exit 1; }
  [ -s "$work/photo$photo/PHOTO${photo}_.TIX" ] || { echo "photo$photo/ holds no index" >&2; exit 1; }
  [ -s "$work/photo$photo/PHOTO${photo}_-icons.png" ] || { echo "photo$photo/ holds no icon sheet" >&2; exit 1; }
done

echo "8 JPEGs of 4000 x 3000, mode 1; $pairs pairs, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
read -r ratio q1 q3 icons_ms plain_ms icons_kb plain_kb _ < <(
  "$work/run_timer" "$pairs" "$work" "$tessprep" --icons --force --quiet "${photos[@]}" -- \
    "$tessprep" --force --quiet "${photos[@]}")
printf '%-44s %8s %10s\n' run ms 'peak KB'
printf '%-44s %8s %10s\n' "tessprep --icons, the 8 photos in one run" "$icons_ms" "$icons_kb" \
  "tessprep, the 8 photos in one run" "$plain_ms" "$plain_kb"
echo "--icons: $ratio of the plain run's time (quartiles $q1 to $q3; goal: at most 1.15)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.15) }' && echo "goal met" || { echo "goal NOT met"; exit 1; }
