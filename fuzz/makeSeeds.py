#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: a few tiny valid inputs each.

    fuzz/makeSeeds.py <folder>

makes <folder>/mrc, <folder>/xmd and <folder>/options. The seeds are made
here rather than kept in the repository so that they stay tiny and readable.
"""
import os
import struct
import sys


def mrc(nx, ny, nz, mode, values, axes=(1, 2, 3), nsymbt=0, extra=b""):
    """An MRC file in native (little-endian) order: header, then the values."""
    header = bytearray(1024)
    struct.pack_into("<4i", header, 0, nx, ny, nz, mode)
    struct.pack_into("<3i", header, 64, *axes)
    struct.pack_into("<i", header, 92, nsymbt)
    header[208:212] = b"MAP "
    header[212:214] = b"\x44\x44"
    code = {0: "b", 1: "h", 2: "f", 6: "H"}[mode] if mode in (0, 1, 2, 6) else None
    data = struct.pack("<%d%s" % (len(values), code), *values) if code else b""
    return bytes(header) + data + extra


def write(folder, name, content):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


def mrcSeeds(folder):
    write(folder, "mode2_2x2x1", mrc(2, 2, 1, 2, [1.0, 2.0, 3.0, 4.0]))
    write(folder, "mode2_2x2x2", mrc(2, 2, 2, 2, [0.5] * 8))
    write(folder, "mode0_2x2x1", mrc(2, 2, 1, 0, [-1, 0, 1, 127]))
    write(folder, "mode1_2x2x1", mrc(2, 2, 1, 1, [-1, 300, -300, 2]))
    write(folder, "mode6_2x2x1", mrc(2, 2, 1, 6, [65535, 1, 2, 3]))
    write(folder, "rotated_axes", mrc(2, 3, 2, 2, [float(v) for v in range(12)], axes=(2, 3, 1)))
    write(folder, "swapped_axes", mrc(2, 2, 1, 2, [1.0] * 4, axes=(2, 1, 3)))
    write(folder, "empty_stack", mrc(4, 4, 0, 2, []))
    write(folder, "mode4_empty", mrc(0, 0, 0, 4, []))
    write(folder, "extended_header", mrc(2, 2, 1, 2, [1.0] * 4, nsymbt=16, extra=b"\0" * 16))


def xmdSeeds(folder):
    head = "# XMIPP_STAR_1 * \n# \ndata_noname\nloop_\n _image\n"
    lists = {
        "one_image": head + "1@a.mrcs\n",
        "all_images": head + "1@a.mrcs\n2@a.mrcs\n3@c.mrc\n1@c.mrc\n",
        "two_shapes": head + "1@a.mrcs\n1@b.mrcs\n",
        "blanks": head + "  2@a.mrcs \n+1@ c.mrc\n",
        "stops_early": head + "1@a.mrcs\n _shiftX\n2@a.mrcs\n",
        "out_of_range": head + "3@a.mrcs\n",
        "missing_file": head + "1@missing.mrcs\n",
        "no_lines": head,
        "trailing_at": head + "1@a.mrcs@\n0002@c.mrc",
    }
    for name, text in lists.items():
        write(folder, name, text.encode())


def optionSeeds(folder):
    # One argument vector per seed, the texts separated by NUL bytes; the
    # program name is added by the target.
    vectors = {
        "estimate": ["-i", "in.mrcs", "-o", "out.mrcs", "-e", "LM"],
        "align_lm": ["-i", "in.mrcs", "-o", "out.mrcs", "-m", "LM", "-wh", "6"],
        "align_md": ["-i", "in.xmd", "-o", "out.mrcs", "-m", "MD", "-wl", "10", "-wh", "2", "-th", "0.5"],
        "align_da": ["-i", "in.mrc", "-o", "o.mrcs", "-m", "DA", "-r", "RFAA", "-f", "True", "-x", "True",
                     "-u", "False"],
        "usage": ["-h"],
        "no_value": ["-i", "in.mrcs", "-o"],
        "numbers": ["-i", "a.mrcs", "-o", "b.mrcs", "-m", "MD", "-wl", " +12abc", "-th", "1e-50"],
    }
    for name, args in vectors.items():
        write(folder, name, b"\0".join(a.encode() for a in args))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: makeSeeds.py <folder>")
    for name, make in (("mrc", mrcSeeds), ("xmd", xmdSeeds), ("options", optionSeeds)):
        folder = os.path.join(sys.argv[1], name)
        os.makedirs(folder, exist_ok=True)
        make(folder)


if __name__ == "__main__":
    main()
