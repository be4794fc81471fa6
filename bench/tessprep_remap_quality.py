#!/usr/bin/env python3
"""How closely tessprep's remap onto the reference colours follows the
picture, against Pillow's Floyd-Steinberg onto the same colours.

Two 640 x 480 pictures, made here (no file is fetched):
  photo     a synthetic landscape: a hazy sky gradient with a soft sun and
            three ranges of hills with sharp ridges and smooth texture of
            low frequency (seeded, the same every run); its colours lie
            among the reference colours' mixtures, as a photo's mostly do
  gradient  (R, G, B) = (40 + 150y/479, 30 + 100x/639, 160 - 90y/479)
Each is written as a PNG, remapped by `tessprep PNG OUT.GIF` (which keeps
the size) and by Pillow's quantize(palette=..., dither=FLOYDSTEINBERG), and
both results are judged on two figures:
  error  the mean absolute difference per 8-bit channel between the picture
         and the result, both blurred by GaussianBlur(2) (what the eye
         averages over)
  rows   the largest difference, over every strip of eight rows and each
         channel, between the strip's mean in the result and in the picture
         (a seam between separately dithered bands shows here)
Goals: tessprep's error at most Pillow's on both pictures, rows within 4.
Usage: bench/tessprep_remap_quality.py TESSPREP [KEEP_DIRECTORY]
Exit status 1 when a goal is missed.
       bench/tessprep_remap_quality.py --variants REMAP_VARIANTS [KEEP_DIRECTORY]
scores instead every way of remapping that bench/remap_variants.cpp tries
(libimagequant's settings and the project's own), with their times."""
import math
import random
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image, ImageChops, ImageFilter, ImageStat

WIDTH, HEIGHT = 640, 480
SIX_BIT = [(0, 0, 0), (5, 18, 5), (5, 42, 5), (5, 28, 5), (5, 5, 28), (5, 5, 54), (5, 39, 51), (50, 40, 8),
           (24, 18, 5), (23, 5, 5), (58, 5, 5), (63, 63, 5), (51, 5, 63), (16, 16, 16), (41, 41, 41), (61, 61, 61)]


def gradient():
    picture = Image.new("RGB", (WIDTH, HEIGHT))
    picture.putdata([(round(40 + 150 * y / 479), round(30 + 100 * x / 639), round(160 - 90 * y / 479))
                     for y in range(HEIGHT) for x in range(WIDTH)])
    return picture


def smooth_noise(seed, cells_x, cells_y):
    """Noise of low frequency: random values on a coarse grid, enlarged bicubically."""
    rng = random.Random(seed)
    coarse = Image.new("L", (cells_x, cells_y))
    coarse.putdata([rng.randrange(256) for _ in range(cells_x * cells_y)])
    return coarse.resize((WIDTH, HEIGHT), Image.Resampling.BICUBIC).getdata()


def photo():
    texture = smooth_noise(7, 40, 30)
    detail = smooth_noise(11, 160, 120)
    ridges = [[(0.45 + 0.16 * k) * HEIGHT + 30 * math.sin(x / (50 + 20 * k) + 2 * k) + 12 * math.sin(x / 13 + k)
               for x in range(WIDTH)] for k in range(3)]
    pixels = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            i = y * WIDTH + x
            t = (texture[i] - 128) / 128
            d = (detail[i] - 128) / 128
            # A hazy sky, lighter towards the horizon, with a soft sun.
            r, g, b = 95 + 70 * y / HEIGHT, 120 + 50 * y / HEIGHT, 185 - 10 * y / HEIGHT
            sun = math.exp(-((x - 470) ** 2 + (y - 90) ** 2) / 2500)
            r, g, b = r + 70 * sun, g + 60 * sun, b + 20 * sun
            # Three ranges of hills, nearer ones darker and greener.
            for k in range(3):
                if y > ridges[k][x]:
                    depth = (y - ridges[k][x]) / HEIGHT
                    r = 110 - 25 * k + 40 * depth + 20 * t
                    g = 120 - 10 * k + 25 * t + 10 * d
                    b = 70 - 10 * k - 30 * depth + 8 * d
            pixels.append(tuple(max(0, min(255, round(c))) for c in (r, g, b)))
    picture = Image.new("RGB", (WIDTH, HEIGHT))
    picture.putdata(pixels)
    return picture


def pillow_remap(picture):
    palette = Image.new("P", (1, 1))
    palette.putpalette([4 * c + c // 16 for colour in SIX_BIT for c in colour] * 16)
    return picture.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG).convert("RGB")


def blurred_error(picture, result):
    blur = ImageFilter.GaussianBlur(2)
    difference = ImageChops.difference(picture.filter(blur), result.filter(blur))
    return sum(ImageStat.Stat(difference).mean) / 3


def worst_strip(picture, result):
    """The largest |mean of the result - mean of the picture| over strips of 8 rows and channels, and its row."""
    worst, row = 0.0, 0
    for top in range(0, HEIGHT, 8):
        box = (0, top, WIDTH, min(HEIGHT, top + 8))
        wanted = ImageStat.Stat(picture.crop(box)).mean
        got = ImageStat.Stat(result.crop(box)).mean
        gap = max(abs(a - b) for a, b in zip(wanted, got))
        if gap > worst:
            worst, row = gap, top
    return worst, row


def score_variants(remap_variants, directory):
    for name, make in (("photo", photo), ("gradient", gradient)):
        picture = make()
        source = directory / f"{name}.ppm"
        picture.save(source)
        out = directory / name
        out.mkdir(exist_ok=True)
        timing = subprocess.run([remap_variants, str(source), str(out)], check=True, capture_output=True, text=True)
        times = {line.split()[0]: line.split()[1:] for line in timing.stdout.splitlines()[1:]}
        print(f"{name}: {'way':32} {'min ms':>7} {'median':>7} {'error':>6} {'rows':>6}")
        results = [(way, Image.open(out / f"{way}.ppm").convert("RGB")) for way in times]
        results.append(("Pillow", pillow_remap(picture)))
        for way, result in results:
            low, middle = times.get(way, ("-", "-"))
            print(f"{name}: {way:32} {low:>7} {middle:>7} {blurred_error(picture, result):6.2f} "
                  f"{worst_strip(picture, result)[0]:6.2f}")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if sys.argv[1] == "--variants":
        directory = Path(sys.argv[3]) if len(sys.argv) > 3 else Path(tempfile.mkdtemp())
        directory.mkdir(parents=True, exist_ok=True)
        score_variants(sys.argv[2], directory)
        return
    tessprep = sys.argv[1]
    directory = Path(sys.argv[2]) if len(sys.argv) > 2 else Path(tempfile.mkdtemp())
    directory.mkdir(parents=True, exist_ok=True)
    met = True
    print(f"{'picture':10} {'program':9} {'error':>6} {'rows':>6} {'at row':>7}")
    for name, make in (("photo", photo), ("gradient", gradient)):
        picture = make()
        source = directory / f"{name}.png"
        picture.save(source)
        output = directory / f"{name.upper()}.GIF"
        subprocess.run([tessprep, "--force", "--quiet", str(source), str(output)], check=True)
        with Image.open(output) as gif:
            ours = gif.convert("RGB")
        figures = {}
        for program, result in (("tessprep", ours), ("Pillow", pillow_remap(picture))):
            error = blurred_error(picture, result)
            gap, row = worst_strip(picture, result)
            figures[program] = (error, gap)
            print(f"{name:10} {program:9} {error:6.2f} {gap:6.2f} {row:7d}")
        if figures["tessprep"][0] > figures["Pillow"][0] + 0.005 or figures["tessprep"][1] > 4:
            met = False
    print("goals met" if met else "goals NOT met")
    sys.exit(0 if met else 1)


if __name__ == "__main__":
    main()
