"""Cuts the scan area of a GIF into 30 x 30 tiles of raw palette indices, in
files of 60 tiles, with Pillow: the same work as a conversion, for timing.
Usage: pillow_tiles.py PICTURE WIDTH HEIGHT"""
import sys

from PIL import Image

picture, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
image = Image.open(picture)
image.load()
tiles = []
for top in range(0, height, 30):
    for left in range(0, width, 30):
        tiles.append(image.crop((left, top, left + 30, top + 30)).transpose(Image.Transpose.TRANSPOSE).tobytes())
for start in range(0, len(tiles), 60):
    with open(f"PIL{start // 60}.ico", "wb") as out:
        out.write(bytes(900))
        out.write(b"".join(tiles[start:start + 60]))
