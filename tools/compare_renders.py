#!/usr/bin/python3
"""Compares two folders of raw float renders (render_engine fingerprint):
prints each file that differs with its largest difference in dB below the
file's own peak, and exits 1 when any file differs or is missing.

    tools/compare_renders.py BEFORE AFTER [--quiet]
"""
import os
import sys

import numpy as np


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    before, after = sys.argv[1], sys.argv[2]
    quiet = "--quiet" in sys.argv[3:]
    names = sorted(set(os.listdir(before)) | set(os.listdir(after)))
    differing = 0
    for name in names:
        a_path, b_path = os.path.join(before, name), os.path.join(after, name)
        if not (os.path.exists(a_path) and os.path.exists(b_path)):
            print(f"{name}: only in {'before' if os.path.exists(a_path) else 'after'}")
            differing += 1
            continue
        a = np.fromfile(a_path, dtype=np.float32).astype(np.float64)
        b = np.fromfile(b_path, dtype=np.float32).astype(np.float64)
        if a.tobytes() == b.tobytes():
            continue
        differing += 1
        if a.size != b.size:
            print(f"{name}: length {a.size} -> {b.size}")
            continue
        peak = max(np.max(np.abs(a)), 1e-30)
        diff = np.max(np.abs(a - b))
        if not quiet:
            print(f"{name}: max difference {20 * np.log10(max(diff, 1e-30) / peak):.1f} dB of peak {peak:.3g}")
    print(f"{differing} of {len(names)} renders differ")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
