#!/usr/bin/env python3
"""From the last ENTER in the colour matcher to the closing banner, on a
pseudo-terminal.

Runs `tesselor SAMPLE 1` on the bundled sample in a pseudo-terminal of
160 x 50 cells (by default), answers the colour matcher with one ENTER per
colour (each once the screen has gone quiet, so the matcher waits for it),
and times from writing the last ENTER to reading the closing banner's title
line. Prints every run and the median.

    bench/closing_banner.py [--runs 7] [--binary build/tesselor]
                            [--size 160x50] [--pixels none|sixel|kitty]
"""

import argparse
import fcntl
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TITLE = b"Tessellor V1.01  Icon utility for Orlavenix"


def colours_of(picture):
    with open(picture, "rb") as gif:
        header = gif.read(13)
    return 2 ** ((header[10] & 7) + 1)


class Run:
    def __init__(self, binary, directory, columns, rows, pixels):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, columns * 10, rows * 20))
        environment = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor", TESSELOR_PIXELS=pixels)
        environment.pop("NO_COLOR", None)
        self.process = subprocess.Popen([binary, "SAMPLE", "1"], cwd=directory, stdin=slave, stdout=slave,
                                        stderr=subprocess.DEVNULL, env=environment, start_new_session=True)
        os.close(slave)
        self.seen = b""

    def read(self, timeout):
        """Reads what comes within `timeout` seconds; the time the last bytes came."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return None
        try:
            chunk = os.read(self.master, 1 << 16)
        except OSError:
            return None
        self.seen += chunk
        return time.monotonic()

    def quiet(self, quiet_for=0.15, longest=20.0):
        """Reads until nothing has come for `quiet_for` seconds."""
        end = time.monotonic() + longest
        while time.monotonic() < end:
            if self.read(quiet_for) is None:
                return
        raise RuntimeError("the screen never went quiet")

    def finish(self):
        while self.read(0.5) is not None:
            pass
        self.process.wait(timeout=20)
        os.close(self.master)


def one_run(binary, picture, columns, rows, pixels):
    directory = tempfile.mkdtemp(prefix="closing-banner-")
    try:
        shutil.copy(picture, os.path.join(directory, "SAMPLE.GIF"))
        run = Run(binary, directory, columns, rows, pixels)
        colours = colours_of(picture)
        for colour in range(colours):
            run.quiet()
            before = len(run.seen)
            if colour == colours - 1:
                sent = time.monotonic()
                os.write(run.master, b"\r")
                while True:
                    came = run.read(10.0)
                    if came is None:
                        raise RuntimeError("no closing banner")
                    if run.seen.find(TITLE, before) >= 0:
                        break
                latency = came - sent
            else:
                os.write(run.master, b"\r")
        run.finish()
        if run.process.returncode != 0:
            raise RuntimeError("tesselor ended with status %d" % run.process.returncode)
        return latency
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "tesselor"))
    parser.add_argument("--picture", default=os.path.join(HERE, "..", "examples", "SAMPLE.GIF"))
    parser.add_argument("--size", default="160x50")
    parser.add_argument("--pixels", default="none", choices=["none", "sixel", "kitty"])
    options = parser.parse_args()
    columns, rows = (int(n) for n in options.size.split("x"))
    times = [one_run(options.binary, options.picture, columns, rows, options.pixels) for _ in range(options.runs)]
    print("last ENTER to the closing banner, %s cells, pixels %s: %s ms; median %.1f ms"
          % (options.size, options.pixels, " ".join("%.1f" % (1000 * t) for t in times),
             1000 * statistics.median(times)))


if __name__ == "__main__":
    sys.exit(main())
