#!/usr/bin/python3
"""Momentum and kinetic energy over 1000 frames, plotted with matplotlib.

    PYTHONPATH=build/release/python python3 examples/python/momentum.py --out momentum.png

Every star weighs the same and every pair pulls its two stars equally and oppositely, so the
momentum (the sum of the velocities) stays at what rounding leaves of 0 until culling removes a
star, which takes its velocity with it. The kinetic energy is all the energy there is to watch:
see docs/physics.md for why no potential energy goes with it.
"""
import argparse

import matplotlib

matplotlib.use("Agg")  # to a file, without a display
import matplotlib.pyplot as plt
import numpy as np

import galaxy


def run(frames, stars=500, seed=7):
    s = galaxy.Session(seed=seed)
    s.new_galaxy(stars=stars)
    rows = [s.figures()]
    for _ in range(frames):
        s.tick()
        rows.append(s.figures())
    return {key: np.array([r[key] for r in rows]) for key in rows[0]}


def plot(f, out):
    fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(8, 6), constrained_layout=True)
    for key in ("px", "py", "pz"):
        top.plot(f["frame"], f[key], label=key)
    top.set_ylabel("momentum (world units / frame)")
    top.legend()
    bottom.plot(f["frame"], f["kinetic"], color="black", label="kinetic energy")
    bottom.set_ylabel("kinetic energy\n(world units / frame)²")
    bottom.set_xlabel("frame")
    for k in np.flatnonzero(np.diff(f["stars"]) < 0):
        for axes in (top, bottom):
            axes.axvline(f["frame"][k + 1], color="red", linewidth=0.5)
    top.set_title("red: frames in which culling removed stars", fontsize="small")
    fig.savefig(out, dpi=100)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=1000, help="frames (default 1000)")
    parser.add_argument("--out", default="momentum.png", help="the picture (default momentum.png)")
    args = parser.parse_args()
    f = run(args.frames)
    plot(f, args.out)
    print(f"{args.frames} frames, {f['stars'][-1]} stars left; largest |p| {np.abs(f['px']).max():.3g}, "
          f"kinetic energy from {f['kinetic'][0]:.4g} to {f['kinetic'][-1]:.4g}; picture in {args.out}")


if __name__ == "__main__":
    main()
