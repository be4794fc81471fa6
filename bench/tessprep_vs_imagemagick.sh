#!/usr/bin/env bash
# Times tessprep against ImageMagick doing the same job, side by side in one
# run: a 4000 x 3000 JPEG photograph-like picture (made here by libvips from
# smooth noise) fitted to 640 x 480 and remapped onto the 16 reference
# colours, written as GIF87a:
#   tessprep photo.jpg PIC.GIF
#   convert-im6.q16 photo.jpg -resize 640x480 -remap reference.gif GIF87:PIC.GIF
# reference.gif holds the 16 reference colours as tessprep writes them (each
# 6-bit component c as 4c + c div 16), made from a PPM written here.
# bench/run_timer.c times each process alone and reads its peak memory; the
# two programs take turns, RUNS pairs. Prints the medians, the ratios
# and whether the goals (5 times as fast, at most half the memory) are met.
# Usage: bench/tessprep_vs_imagemagick.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}
magick=convert-im6.q16
command -v "$magick" >/dev/null || { echo "$magick is not installed" >&2; exit 1; }
command -v vips >/dev/null || { echo "the vips command (libvips-tools) is not installed" >&2; exit 1; }
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j4 --target tessprep >/dev/null
tessprep=$PWD/build/tessprep
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/run_timer" bench/run_timer.c

# The photograph: three bands of smooth noise, as colours, quality 90.
for band in 1 2 3; do vips perlin "$work/band$band.v" 4000 3000 --cell-size $((97 * band + 150)) --seed $band; done
vips bandjoin "$work/band1.v $work/band2.v $work/band3.v" "$work/bands.v"
vips linear "$work/bands.v" "$work/scaled.v" 150 128 --uchar
vips copy "$work/scaled.v" "$work/photo.jpg[Q=90]"
rm -f "$work"/*.v

# The reference colours, 6-bit components as in the converter's table.
{
  echo "P3 16 1 255"
  while read -r r g b; do
    for c in $r $g $b; do printf '%d ' $((4 * c + c / 16)); done
    echo
  done <<'COLOURS'
0 0 0
5 18 5
5 42 5
5 28 5
5 5 28
5 5 54
5 39 51
50 40 8
24 18 5
23 5 5
58 5 5
63 63 5
51 5 63
16 16 16
41 41 41
61 61 61
COLOURS
} >"$work/reference.ppm"
"$magick" "$work/reference.ppm" "$work/reference.gif"

# Both programs once, to check they do the job and to warm the caches.
(cd "$work" && "$tessprep" --quiet --force photo.jpg PIC.GIF && "$magick" photo.jpg -resize 640x480 -remap reference.gif GIF87:IM.GIF)
for gif in PIC.GIF IM.GIF; do
  [ "$(head -c 6 "$work/$gif")" = GIF87a ] || { echo "$gif is not GIF87a" >&2; exit 1; }
done
echo "tessprep wrote $(vipsheader -f width "$work/PIC.GIF") x $(vipsheader -f height "$work/PIC.GIF")," \
  "ImageMagick $(vipsheader -f width "$work/IM.GIF") x $(vipsheader -f height "$work/IM.GIF")"

# Turn by turn: one run of each, RUNS pairs; the timer keeps the medians.
read -r _ _ _ tessprep_ms magick_ms tessprep_peak magick_peak _ < <(
  "$work/run_timer" "$runs" "$work" "$tessprep" --quiet --force photo.jpg PIC.GIF -- \
    "$(command -v "$magick")" photo.jpg -resize 640x480 -remap reference.gif GIF87:IM.GIF)
speed=$(awk -v a="$magick_ms" -v b="$tessprep_ms" 'BEGIN { printf "%.1f", a / b }')
memory=$(awk -v a="$tessprep_peak" -v b="$magick_peak" 'BEGIN { printf "%.2f", a / b }')
echo "4000 x 3000 JPEG to 640 x 480 GIF87a in the reference colours, median of $runs pairs, $(nproc) cores," \
  "load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-12s %10s %10s\n' program ms 'peak KB'
printf '%-12s %10s %10s\n' tessprep "$tessprep_ms" "$tessprep_peak" ImageMagick "$magick_ms" "$magick_peak"
echo "tessprep is $speed times as fast (goal: 5), with $memory of ImageMagick's peak memory (goal: at most 0.50)"
awk -v s="$speed" -v m="$memory" 'BEGIN { exit !(s >= 5 && m <= 0.5) }' && echo "goals met" || { echo "goals NOT met"; exit 1; }
