#!/usr/bin/env bash
# Times tessprep's batch against a Pillow loop doing the same job in one
# process, and one picture against vipsthumbnail, side by side:
#   tessprep --force --quiet photo1.jpg ... photo8.jpg
#   python3 pillow_loop.py photo1.jpg ... photo8.jpg   (draft, convert('RGB'),
#       thumbnail((640, 480)), quantize(palette=the 16 reference colours,
#       dither=FLOYDSTEINBERG), save as GIF)
#   tessprep --force --quiet photo1.jpg PIC.GIF
#   vipsthumbnail photo1.jpg -s 640x480 -o thumb.v   (the fitting alone, into
#       libvips' own format: no remapping, no encoding)
# The photographs are 4000 x 3000 JPEGs (quality 90) of smooth libvips perlin
# noise as colours, each its own. bench/run_timer.c runs each pair of
# commands PAIRS times, taking turns, each run alone with no shell around it,
# and prints the medians. Every pair is held to the same cores with taskset:
# the first core the script may use, then the first two (as a machine of one
# or two cores would run it). Goals: the batch in at most the Pillow loop's
# time on one core and 0.67 of it on two; one picture in at most the Pillow
# loop's time for it on one core, and within 1.2 times vipsthumbnail's on two.
# Usage: bench/tessprep_batch.sh [PAIRS]
# Environment: BUILD=directory   the build to time (default build/, built first)
#              PYTHON=program    the Python with Pillow (default Debian's, /usr/bin/python3)
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-11}
python=${PYTHON:-/usr/bin/python3}
"$python" -c 'import PIL' 2>/dev/null || { echo "Pillow is not installed (Debian package python3-pil)" >&2; exit 2; }
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail is not installed (libvips-tools)" >&2; exit 2; }
build=${BUILD:-}
if [ -z "$build" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j4 --target tessprep >/dev/null
  build=build
fi
tessprep=$(realpath "$build/tessprep")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/run_timer" bench/run_timer.c

source bench/batch_photos.sh
make_batch_photos

# The Pillow loop, with the reference colours as tessprep stores them (each
# 6-bit component c as 4c + c div 16).
cat >"$work/pillow_loop.py" <<'PYTHON'
import sys
from PIL import Image

SIX_BIT = [(0, 0, 0), (5, 18, 5), (5, 42, 5), (5, 28, 5), (5, 5, 28), (5, 5, 54), (5, 39, 51), (50, 40, 8),
           (24, 18, 5), (23, 5, 5), (58, 5, 5), (63, 63, 5), (51, 5, 63), (16, 16, 16), (41, 41, 41), (61, 61, 61)]
palette = Image.new("P", (1, 1))
palette.putpalette([4 * c + c // 16 for colour in SIX_BIT for c in colour] * 16)
for name in sys.argv[1:]:
    with Image.open(name) as picture:
        picture.draft("RGB", (640, 480))
        picture = picture.convert("RGB")
        picture.thumbnail((640, 480))
        indexed = picture.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG)
        indexed.save(name.rsplit(".", 1)[0] + "_pillow.gif", "GIF")
PYTHON

# Each once, to check that they do the job and to warm the caches.
(cd "$work" && "$tessprep" --force --quiet "${photos[@]}" && "$python" pillow_loop.py "${photos[@]}")
for photo in 1 2 3 4 5 6 7 8; do
  [ "$(head -c 6 "$work/PHOTO${photo}_.GIF")" = GIF87a ] || { echo "PHOTO${photo}_.GIF is not GIF87a" >&2; exit 1; }
  [ -s "$work/photo${photo}_pillow.gif" ] || { echo "Pillow wrote no photo${photo}_pillow.gif" >&2; exit 1; }
done
ls "$work"/PHOTO*.GIF | wc -l | grep -qx 8 || { echo "tessprep did not write 8 GIFs" >&2; exit 1; }

read -r one_core two_cores < <("$python" -c 'import os; c = sorted(os.sched_getaffinity(0)); print(c[0], ",".join(map(str, c[:2])))')
echo "8 JPEGs of 4000 x 3000 to 640 x 480 GIFs in the reference colours; $pairs pairs, $(nproc) cores," \
  "load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-44s %8s %8s %7s %16s %6s\n' pair 'A ms' 'B ms' ratio quartiles goal
met=true
# pair LABEL CORES GOAL COMMAND_A... -- COMMAND_B...
pair() {
  local label=$1 cores=$2 goal=$3
  shift 3
  local ratio q1 q3 a_ms b_ms rest
  read -r ratio q1 q3 a_ms b_ms rest < <(taskset -c "$cores" "$work/run_timer" "$pairs" "$work" "$@")
  printf '%-44s %8s %8s %7s %16s %6s\n' "$label" "$a_ms" "$b_ms" "$ratio" "$q1 to $q3" "$goal"
  awk -v r="$ratio" -v g="$goal" 'BEGIN { exit !(r <= g) }' || met=false
}
pair "batch / Pillow loop, one core ($one_core)" "$one_core" 1.0 \
  "$tessprep" --force --quiet "${photos[@]}" -- "$python" pillow_loop.py "${photos[@]}"
if [ "$two_cores" != "$one_core" ]; then
  pair "batch / Pillow loop, two cores ($two_cores)" "$two_cores" 0.67 \
    "$tessprep" --force --quiet "${photos[@]}" -- "$python" pillow_loop.py "${photos[@]}"
fi
pair "one photo / Pillow, one core ($one_core)" "$one_core" 1.0 \
  "$tessprep" --force --quiet photo1.jpg PIC.GIF -- "$python" pillow_loop.py photo1.jpg
pair "one photo / vipsthumbnail, cores $two_cores" "$two_cores" 1.2 \
  "$tessprep" --force --quiet photo1.jpg PIC.GIF -- "$(command -v vipsthumbnail)" photo1.jpg -s 640x480 -o thumb.v
if $met; then echo "goals met"; else
  echo "goals NOT met"
  exit 1
fi
