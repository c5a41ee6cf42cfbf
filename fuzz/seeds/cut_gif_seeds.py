#!/usr/bin/env python3
"""Cuts GIF files down to their first frames, as small fuzzing seeds.

cut_gif_seeds.py OUTDIR FOLDER... [--frames N] [--max-bytes B] [--exclude NAME]

Every *.gif under the folders is walked block by block; the header, the
logical screen, the colour table and the blocks up to the Nth image (N=2) are
kept and a trailer is added. A cut that would pass B bytes stops at the last
whole block that fits (a first image that alone is too large keeps as many of
its data sub-blocks as fit, then ends its data). A file the walk cannot follow
keeps what was read up to the fault. Seeds are named by their content, so
repeated cuts are written once. Folders named in --exclude are passed over.
"""
import argparse
import hashlib
import os
import sys


def colour_table_size(packed):
    return 3 * (2 << (packed & 7)) if packed & 0x80 else 0


def skip_sub_blocks(data, pos):
    """Returns the position after the terminator, or None at a premature end."""
    while pos < len(data):
        size = data[pos]
        pos += 1 + size
        if size == 0:
            return pos if pos <= len(data) else None
    return None


def cut(data, frames, max_bytes):
    if len(data) < 13 or data[:3] != b"GIF":
        return None
    pos = 13 + colour_table_size(data[10])
    if pos > len(data):
        return None
    out = bytearray(data[:pos])
    images = 0
    while pos < len(data) and images < frames:
        kind = data[pos]
        if kind == 0x21 and pos + 1 < len(data):
            end = skip_sub_blocks(data, pos + 2)
        elif kind == 0x2C and pos + 10 <= len(data):
            start = pos + 10 + colour_table_size(data[pos + 9])
            end = skip_sub_blocks(data, start + 1) if start < len(data) else None
            if end is not None and len(out) + end - pos + 1 > max_bytes and images == 0:
                # A first image too large for the budget: keep the data
                # sub-blocks that fit, then end its data.
                out += data[pos:start + 1]
                sub = start + 1
                while sub < len(data) and data[sub] and sub + 1 + data[sub] <= len(data) and len(out) + 1 + data[sub] + 2 <= max_bytes:
                    out += data[sub:sub + 1 + data[sub]]
                    sub += 1 + data[sub]
                out += b"\x00"
                images += 1
                break
            images += 1
        else:
            break  # the trailer, or bytes the walk cannot follow
        if end is None:
            break
        if len(out) + end - pos + 1 > max_bytes:
            break
        out += data[pos:end]
        pos = end
    out += b"\x3B"
    return bytes(out) if len(out) <= max_bytes else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--frames", type=int, default=2)
    parser.add_argument("--max-bytes", type=int, default=8192)
    parser.add_argument("--exclude", action="append", default=[])
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    written = 0
    for folder in args.folders:
        if not os.path.isdir(folder):
            print(f"cut_gif_seeds: no folder {folder}, nothing cut from it", file=sys.stderr)
            continue
        for root, dirs, files in os.walk(folder):
            dirs[:] = sorted(d for d in dirs if d not in args.exclude)
            for name in sorted(files):
                if not name.lower().endswith(".gif"):
                    continue
                with open(os.path.join(root, name), "rb") as f:
                    data = f.read()
                for frames in range(1, args.frames + 1):
                    seed = cut(data, frames, args.max_bytes)
                    if seed is None:
                        continue
                    path = os.path.join(args.outdir, hashlib.sha1(seed).hexdigest())
                    if not os.path.exists(path):
                        with open(path, "wb") as f:
                            f.write(seed)
                        written += 1
    print(f"cut_gif_seeds: {written} seeds in {args.outdir}")


if __name__ == "__main__":
    main()
