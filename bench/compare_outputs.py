#!/usr/bin/env python3
"""Runs two tesselor binaries on the same pictures with many option strings
and co-ordinate files and checks that every output byte is the same: each file
written (names and contents), the standard output and error, the exit status,
and a screenshot where one is asked for. Meant for a change that must not
change any output (a faster build against the one before it).

Pictures: the whole-run benchmark's three (made by build/tests/make_bench_pictures),
examples/SAMPLE.GIF, and the GIF files under the conformance folder
(../shared/conformance or ../../shared/conformance, or --conformance; left out
when absent). Every picture runs with each mode letter and a set of other
letters, with option "-" over several co-ordinate files, and once with a
screenshot; the bench pictures run with every combination of letters, and
also with keys left over for the decoding (which ends it at once).
Interactive runs read their keys from a file, G runs from an empty input.

Usage: bench/compare_outputs.py REFERENCE CANDIDATE [--jobs N] [--quick]
"""
import argparse
import concurrent.futures
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Co-ordinate files: the default area, areas that snap, areas at the screen's
# edges and beyond, an empty first line, text that is no number, one cell,
# an area at the bottom of the 640 x 480 screen.
COORDINATES = [
    "0\r\n0\r\n630\r\n330\r\n",
    "15\r\n7\r\n400\r\n479\r\n",
    "0\r\n0\r\n640\r\n480\r\n",
    "31\r\n45\r\n320\r\n200\r\n",
    "0\r\n150\r\n300\r\n200\r\n",
    "60\r\n300\r\n630\r\n480\r\n",
    "\r\n\r\n\r\n\r\n",
    "12abc\r\n-5\r\n99999\r\n 77\r\n",
    "0\r\n0\r\n30\r\n30\r\n",
    "300\r\n420\r\n360\r\n479\r\n",
    "0\r\n0\r\n300\r\n61\r\n",
]
FULL_LETTERS = ["", "B", "S", "BS", "N", "NB", "NS", "NBS", "G", "GB", "GS", "GBS", "NG"]
SOME_LETTERS = ["", "BS", "N", "NS", "G", "GB", "GS", "GBS"]
COORDINATE_LETTERS = ["G", "GBS", "GS", "N", ""]
# The signature prompt's answer, then moves and choices of the colour matching.
KEYS = b"Y\r" + b">\r<<\r>>>\r\r" * 300


def run(program, picture, options, coordinates, keys, screenshot):
    """What one run leaves: status, and each file's name and digest."""
    with tempfile.TemporaryDirectory() as directory:
        shutil.copyfile(picture, os.path.join(directory, "PIC.GIF"))
        if coordinates is not None:
            with open(os.path.join(directory, "cordinat.TSF"), "wb") as out:
                out.write(coordinates.encode())
        environment = dict(os.environ)
        environment.pop("TESSELOR_SCREENSHOT", None)
        if screenshot:
            environment["TESSELOR_SCREENSHOT"] = "shot.png"
        # From a file, not a pipe: keys that come while a run goes on would
        # make its outcome depend on timing.
        keys_file = os.path.join(directory, "..", os.path.basename(directory) + ".keys")
        with open(keys_file, "wb") as out:
            out.write(keys)
        try:
            with open(keys_file, "rb") as stdin:
                done = subprocess.run([program, "PIC", options], cwd=directory, stdin=stdin, capture_output=True,
                                      env=environment, timeout=30)
            result = [f"status {done.returncode}", "stdout " + hashlib.md5(done.stdout).hexdigest(),
                      "stderr " + hashlib.md5(done.stderr).hexdigest()]
        except subprocess.TimeoutExpired:
            result = ["timed out"]
        finally:
            os.remove(keys_file)
        for name in sorted(os.listdir(directory)):
            with open(os.path.join(directory, name), "rb") as file:
                result.append(f"{name} {hashlib.md5(file.read()).hexdigest()}")
        return result


def compare(case, reference, candidate):
    a = run(reference, *case)
    b = run(candidate, *case)
    return None if a == b else (case, a, b)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("reference")
    parser.add_argument("candidate")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--quick", action="store_true", help="only the first 40 conformance pictures")
    parser.add_argument("--conformance")
    arguments = parser.parse_args()
    reference = os.path.realpath(arguments.reference)
    candidate = os.path.realpath(arguments.candidate)

    scratch = tempfile.mkdtemp()
    try:
        subprocess.run(["cmake", "--build", str(ROOT / "build"), "-j4", "--target", "make_bench_pictures"], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run([str(ROOT / "build/tests/make_bench_pictures"), scratch], check=True)
        shutil.copyfile(ROOT / "examples/SAMPLE.GIF", os.path.join(scratch, "SAMPLE.GIF"))
        own = sorted(str(p) for p in pathlib.Path(scratch).glob("*.GIF"))
        conformance = arguments.conformance
        if conformance is None:
            for candidate_folder in (ROOT.parent / "shared/conformance", ROOT.parent.parent / "shared/conformance"):
                if candidate_folder.is_dir():
                    conformance = str(candidate_folder)
                    break
        found = []
        if conformance and os.path.isdir(conformance):
            found = sorted(str(p) for p in pathlib.Path(conformance).rglob("*")
                           if p.suffix.lower() == ".gif" and p.stat().st_size < 4 << 20)
            if arguments.quick:
                found = found[:40]

        cases = []
        for picture in own + found:
            mine = picture in own
            for mode in "012":
                for extra in FULL_LETTERS if mine else SOME_LETTERS:
                    keys = b"" if "G" in extra else KEYS
                    cases.append((picture, mode + extra, None, keys, False))
                    if mine and keys == b"":
                        cases.append((picture, mode + extra, None, KEYS, False))
                for extra in COORDINATE_LETTERS:
                    keys = b"" if "G" in extra else KEYS
                    for text in COORDINATES:
                        cases.append((picture, mode + extra + "-", text, keys, False))
                cases.append((picture, mode + "G", None, b"", True))
        print(f"{len(cases)} cases, {len(own) + len(found)} pictures, {arguments.jobs} at a time", flush=True)
        differences = 0
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            for outcome in pool.map(lambda case: compare(case, reference, candidate), cases):
                if outcome is not None:
                    differences += 1
                    case, a, b = outcome
                    print(f"DIFFERENT: {case[0]} options {case[1]!r} co-ordinates {case[2]!r} "
                          f"keys {len(case[3])} bytes, screenshot {case[4]}")
                    print("  reference:", a)
                    print("  candidate:", b)
        if differences:
            print(f"outputs differ in {differences} cases")
            return 1
        print("every output the same")
        return 0
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    sys.exit(main())
