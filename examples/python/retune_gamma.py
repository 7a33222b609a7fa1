#!/usr/bin/env python3
"""Retune one channel of a display mode's gamma table and save the result as
a new app mode of the panel's user file.

    retune_gamma.py --root examples/device --panel demo --mode 1 \\
        --channel R --scale 0.95 --name "sRGB warm"

The gamma table (feature 8) of display mode --mode of the panel's generic
or factory file is read as the database reads it, one channel is scaled,
and a copy of the mode with the new table is saved through the library's
user storage: first as a dry run, which writes nothing, then for real
unless --dry-run is given. The new mode is read back through the database
and compared with what was saved. (A colour mode the service lists may hold
a merged factory mode's tables instead: see velk.Panel(...).modes.)
"""

import argparse
import sys

import numpy as np

import velk

CHANNELS = {"R": 0, "G": 1, "B": 2}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default="/", help="filesystem root of the device tree")
    parser.add_argument("--panel", required=True)
    parser.add_argument("--mode", type=int, required=True, help="id of the display mode")
    parser.add_argument("--channel", choices=CHANNELS, default="R")
    parser.add_argument("--scale", type=float, required=True)
    parser.add_argument("--name", required=True, help="name of the new app mode")
    parser.add_argument("--dry-run", action="store_true", help="write nothing")
    args = parser.parse_args()

    try:
        panel = velk.Panel(args.panel, root=args.root)
    except velk.Error as e:
        sys.exit(f"refused: {e}")
    source = panel.display_mode(args.mode, "generic") or panel.display_mode(args.mode, "factory")
    if source is None or source.gamma is None:
        sys.exit(f"no display mode {args.mode} with a gamma table")
    gamma = source.gamma  # (3, N) uint32, channels R, G, B
    print(f"{source.kind} mode {source.mode_id} \"{source.name}\": gamma {gamma.shape[1]} entries")

    c = CHANNELS[args.channel]
    retuned = gamma.astype(np.float64)
    retuned[c] = np.clip(np.rint(retuned[c] * args.scale), 0, velk.GC_CODE_RANGE)
    retuned = retuned.astype(np.uint32)
    largest = int(np.max(np.abs(retuned[c].astype(np.int64) - gamma[c])))
    print(f"channel {args.channel} scaled by {args.scale}: largest change {largest} codes")

    user = velk.UserFile(args.panel, root=args.root)
    try:
        new_id = user.save(source, args.name, gamma=retuned, dry_run=True)
        print(f"dry run: would save \"{args.name}\" as app mode {new_id} in {user.path}")
        if args.dry_run:
            return 0
        new_id = user.save(source, args.name, gamma=retuned)
    except velk.Error as e:
        sys.exit(f"refused: {e}")
    print(f"saved \"{args.name}\" as app mode {new_id} in {user.path}")

    saved = velk.CalibrationFile(user.path, root=args.root).mode(new_id)
    if saved is None or not np.array_equal(saved.gamma, retuned):
        sys.exit("the saved mode does not read back as saved")
    print("read back: the saved gamma table is the retuned one")
    return 0


if __name__ == "__main__":
    sys.exit(main())
