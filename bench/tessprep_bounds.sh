#!/usr/bin/env bash
# Times tessprep on inputs of at most 1 MB that declare far more than they
# hold, against the goal: each converted or refused within 1 s and 256 MB of
# peak memory on one core, with the default limits. Each row is one whole
# run on core 0 (taskset), timed with GNU time (elapsed seconds, maximum
# resident set size), its files in a scratch directory on tmpfs.
#
# Usage: bench/tessprep_bounds.sh
# Environment: BUILD=directory   the build to time (default build/, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-}
if [ -z "$build" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j4 --target tessprep >/dev/null
  build=build
fi
tessprep=$(realpath "$build/tessprep")
[ -x /usr/bin/time ] || { echo "GNU time is needed (Debian package time)" >&2; exit 2; }
command -v vips >/dev/null || { echo "the vips command (libvips-tools) is needed" >&2; exit 2; }
python=${PYTHON:-/usr/bin/python3}
scratch=$(mktemp -d -p "${MEMORY_DIR:-/dev/shm}")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# PNG files of zeros, whole and valid, deflated row by row; a TIFF and a GIF
# whose headers declare 65535 x 65535 and whose data is not there.
"$python" - <<'PYTHON'
import struct, zlib

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

def png(name, width, height, depth, colour_type):
    samples = {0: 1, 2: 3, 6: 4}[colour_type]
    row = b"\0" + bytes((width * samples * depth + 7) // 8)
    deflater = zlib.compressobj(9)
    data = b"".join(deflater.compress(row) for _ in range(height)) + deflater.flush()
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    with open(name, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))

def adam7(name, width, height, depth, colour_type):
    samples = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type]
    deflater = zlib.compressobj(9)
    parts = []
    for x0, y0, dx, dy in [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]:
        pass_width, pass_height = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
        if pass_width and pass_height:
            row = b"\0" + bytes((pass_width * samples * depth + 7) // 8)
            parts += [deflater.compress(row) for _ in range(pass_height)]
    data = b"".join(parts) + deflater.flush()
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1)
    with open(name, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))

adam7("adam7rgba7071.png", 7071, 7071, 8, 6)
adam7("adam7ga10000.png", 10000, 10000, 8, 4)
adam7("adam7rgba5000.png", 5000, 5000, 8, 6)
adam7("adam7ga7071.png", 7071, 7071, 8, 4)
png("onebit65535.png", 65535, 65535, 1, 0)
png("onebit10000.png", 10000, 10000, 1, 0)
png("rgb10000.png", 10000, 10000, 8, 2)
png("rgba16bit10000.png", 10000, 10000, 16, 6)
png("rgb10001x10000.png", 10001, 10000, 8, 2)
png("rgb8164.png", 8164, 8164, 8, 2)
png("rgba16bit3535.png", 3535, 3535, 16, 6)
png("rgba100000x500.png", 100000, 500, 8, 6)
png("rgba65535x762.png", 65535, 762, 8, 6)
with open("bomb.gif", "wb") as file:
    file.write(b"GIF89a" + struct.pack("<HH", 65535, 65535) + bytes([0x80, 0, 0]) + bytes([0, 0, 0, 255, 255, 255])
               + b"," + struct.pack("<HHHH", 0, 0, 65535, 65535) + bytes([0, 2, 2, 0x44, 0x01, 0]) + b";")
entries = [(256, 4, 65535), (257, 4, 65535), (258, 3, 1), (259, 3, 1), (262, 3, 1), (273, 4, 200),
           (278, 4, 65535), (279, 4, 65535 * 8192)]
with open("bomb.tif", "wb") as file:
    file.write(b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
               + b"".join(struct.pack("<HHII", tag, kind, 1, value) for tag, kind, value in entries)
               + struct.pack("<I", 0))
with open("numbers.mat", "w") as file:
    file.write("2 2\n1 2\n3 4\n")
PYTHON
vips black black.v 10000 10000 --bands 3
vips copy black.v "rgb10000.tif[compression=deflate]"
vips copy black.v "rgb10000.webp[lossless]"
vips black black.v 8000 8000 --bands 3
vips copy black.v "rgb8000.jpg[Q=20]"
vips black black.v 4000 4000 --bands 3
vips copy black.v gif4000.gif
for band in 1 2 3; do vips perlin "band$band.v" 4000 3000 --cell-size $((97 * band + 150)) --seed $band; done
vips bandjoin "band1.v band2.v band3.v" bands.v
vips linear bands.v scaled.v 150 128 --uchar
vips copy scaled.v "photo.jpg[Q=90]"
# TIFF of CMYK and Lab samples (zstd), at 10000 x 10000 and at their limits.
tiff() { # name width height bands format interpretation
  vips black black.v "$2" "$3" --bands "$4"
  vips cast black.v cast.v "$5"
  vips copy cast.v typed.v --interpretation "$6"
  vips copy typed.v "$1[compression=zstd]"
}
tiff cmyk16bit10000.tif 10000 10000 4 ushort cmyk
tiff cmyk8bit10000.tif 10000 10000 4 uchar cmyk
tiff labfloat10000.tif 10000 10000 3 float lab
tiff cmyk16bit5590.tif 5590 5590 4 ushort cmyk
tiff cmyk8bit7905.tif 7905 7905 4 uchar cmyk
tiff labfloat4564.tif 4564 4564 3 float lab
tiff rgba8bit62500x1000.tif 62500 1000 4 uchar srgb
# HEIF and AVIF, decoded whole by libheif.
vips black black.v 10000 10000 --bands 3
vips copy black.v black10000.heic
vips copy black.v black10000.avif
vips black black.v 8192 8192 --bands 3
vips copy black.v black8192.heic
vips black black.v 4898 4898 --bands 3
vips copy black.v black4898.heic
vips copy black.v black4898.avif
# Progressive JPEG, whose coefficients libjpeg holds whole.
vips copy black.v "progressive444x4898.jpg[interlace,Q=20,subsample_mode=off]"
vips black black.v 10000 10000 --bands 3
vips copy black.v "progressive10000.jpg[interlace,Q=75]"
vips copy black.v "progressive444x10000.jpg[interlace,Q=20,subsample_mode=off]"
vips black black.v 10000 10000 --bands 4
vips copy black.v typed.v --interpretation cmyk
vips copy typed.v "progressivecmyk10000.jpg[interlace,Q=75]"
vips black black.v 4330 4330 --bands 4
vips copy black.v typed.v --interpretation cmyk
vips copy typed.v "progressivecmyk4330.jpg[interlace,Q=75]"
rm -f ./*.v
# The progressive pictures cut after their DC scans (whole, valid files
# of under 1 MB: the first scans of every block, then the end marker).
"$python" - progressive444x10000.jpg progressivecmyk10000.jpg <<'PYTHON'
import struct, sys
for name in sys.argv[1:]:
    data = open(name, "rb").read()
    kept, at = bytearray(data[:2]), 2
    while at < len(data):
        marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
        end = at + 2 + length
        if marker == 0xDA:
            components = data[at + 4]
            if data[at + 5 + 2 * components] != 0:  # the first AC scan
                break
            while not (data[end] == 0xFF and data[end + 1] not in (0, *range(0xD0, 0xD8))):
                end += 1
        kept += data[at:end]
        at = end
    open(name.replace(".jpg", "dc.jpg"), "wb").write(kept + b"\xff\xd9")
PYTHON
# The photograph damaged in the middle of its data.
"$python" -c '
data = bytearray(open("photo.jpg", "rb").read())
middle = len(data) // 2
data[middle:middle + 64] = b"\xff" * 64
open("damaged.jpg", "wb").write(data)'

failed=0
printf '| input | KB | seconds | peak MB | status |\n|---|---|---|---|---|\n'
row() {
  local name=$1 file=$2
  shift 2
  local status=0 seconds peak_kb
  taskset -c 0 /usr/bin/time -o measured -f '%e %M' "$tessprep" --force --quiet "$file" OUT.GIF "$@" \
    >/dev/null 2>&1 || status=$?
  read -r seconds peak_kb < <(tail -1 measured)
  local kb verdict=""
  kb=$(( $(stat -c %s "$file") / 1024 ))
  if awk -v s="$seconds" -v k="$peak_kb" 'BEGIN { exit !(s > 1 || k > 262144) }'; then
    verdict=" (above the goal)"
    failed=1
  fi
  printf '| %s | %s | %s | %s | %s%s |\n' "$name" "$kb" "$seconds" \
    "$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')" "$status" "$verdict"
}
row "GIF89a declaring 65535 x 65535" bomb.gif
row "TIFF declaring 65535 x 65535, 1 bit" bomb.tif
row "PNG 65535 x 65535, 1 bit, whole" onebit65535.png
row "PNG 10001 x 10000, 8-bit RGB (over the limit)" rgb10001x10000.png
row "PNG 10000 x 10000, 8-bit RGB (over the PNG limit)" rgb10000.png
row "PNG 10000 x 10000, 16-bit RGBA (over the PNG limit)" rgba16bit10000.png
row "PNG 10000 x 10000, 1 bit" onebit10000.png
row "PNG 8164 x 8164, 8-bit RGB (the PNG limit)" rgb8164.png
row "PNG 3535 x 3535, 16-bit RGBA (the PNG limit)" rgba16bit3535.png
row "PNG 100000 x 500, 8-bit RGBA (wider than the limit)" rgba100000x500.png
row "PNG 65535 x 762, 8-bit RGBA (the widest)" rgba65535x762.png
row "TIFF 10000 x 10000, 8-bit RGB, deflate (over the TIFF limit)" rgb10000.tif
row "WebP 10000 x 10000, lossless" rgb10000.webp
row "JPEG 8000 x 8000, quality 20" rgb8000.jpg
row "GIF 4000 x 4000 (the GIF limit)" gif4000.gif
row "JPEG 4000 x 3000, damaged in the middle" damaged.jpg
row "TIFF 10000 x 10000, 16-bit CMYK, zstd" cmyk16bit10000.tif
row "TIFF 10000 x 10000, 8-bit CMYK, zstd" cmyk8bit10000.tif
row "TIFF 10000 x 10000, float Lab, zstd" labfloat10000.tif
row "TIFF 5590 x 5590, 16-bit CMYK (the TIFF limit)" cmyk16bit5590.tif
row "TIFF 7905 x 7905, 8-bit CMYK (the TIFF limit)" cmyk8bit7905.tif
row "TIFF 4564 x 4564, float Lab (the TIFF limit)" labfloat4564.tif
row "TIFF 62500 x 1000, 8-bit RGBA (the TIFF limit)" rgba8bit62500x1000.tif
row "HEIC 10000 x 10000" black10000.heic
row "AVIF 10000 x 10000" black10000.avif
row "HEIC 8192 x 8192" black8192.heic
row "HEIC 4898 x 4898 (the HEIF limit)" black4898.heic
row "AVIF 4898 x 4898 (the HEIF limit)" black4898.avif
row "progressive JPEG 10000 x 10000, CMYK, DC scans only" progressivecmyk10000dc.jpg
row "progressive JPEG 10000 x 10000, 4:4:4, DC scans only" progressive444x10000dc.jpg
row "progressive JPEG 10000 x 10000, 4:2:0" progressive10000.jpg
row "progressive JPEG 4330 x 4330, CMYK (the limit)" progressivecmyk4330.jpg
row "progressive JPEG 4898 x 4898, 4:4:4 (the limit)" progressive444x4898.jpg
row "Adam7 PNG 7071 x 7071, 8-bit RGBA" adam7rgba7071.png
row "Adam7 PNG 10000 x 10000, 8-bit grey and alpha" adam7ga10000.png
row "Adam7 PNG 5000 x 5000, 8-bit RGBA (the limit)" adam7rgba5000.png
row "Adam7 PNG 7071 x 7071, 8-bit grey and alpha (the limit)" adam7ga7071.png
row "matrix text (\`2 2\`, \`1 2\`, \`3 4\`)" numbers.mat
exit "$failed"
