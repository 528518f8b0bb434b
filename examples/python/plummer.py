#!/usr/bin/python3
"""A Plummer sphere made with numpy and set with set_stars, then followed frame by frame.

    PYTHONPATH=build/release/python python3 examples/python/plummer.py

Star i is placed at the radius r = a / sqrt(u**(-2/3) - 1), u uniform in (0, 1), in a uniformly
random direction: the density of a Plummer sphere of scale radius a, truncated at 10 a. The stars
start at rest. Galaxy's pull is not the inverse-square law (see docs/physics.md), so the sphere is
no equilibrium here: it collapses, and the radii that hold a tenth, half and nine tenths of the
stars show how.
"""
import argparse

import numpy as np

import galaxy


def plummer(n, a, rng):
    r = np.empty(n)
    filled = 0
    while filled < n:  # draw again the radii beyond the truncation
        u = rng.uniform(size=n - filled)
        candidate = a / np.sqrt(u ** (-2.0 / 3.0) - 1.0)
        candidate = candidate[candidate < 10 * a]
        r[filled:filled + len(candidate)] = candidate
        filled += len(candidate)
    direction = rng.normal(size=(n, 3))
    direction /= np.linalg.norm(direction, axis=1, keepdims=True)
    return direction * r[:, None]


def radii(positions):
    centre = positions.mean(axis=0)
    return np.quantile(np.linalg.norm(positions - centre, axis=1), [0.1, 0.5, 0.9])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stars", type=int, default=1000, help="stars (default 1000)")
    parser.add_argument("--scale", type=float, default=200.0, help="scale radius a, world units (default 200)")
    parser.add_argument("--gravity", type=float, default=1.0, help="gravity constant (default 1)")
    parser.add_argument("--frames", type=int, default=400, help="frames (default 400)")
    parser.add_argument("--every", type=int, default=50, help="frames between two rows (default 50)")
    parser.add_argument("--save", help="the snapshot file to write at the end")
    args = parser.parse_args()

    rng = np.random.default_rng(2024)
    s = galaxy.Session()
    s.new_galaxy(stars=0, gravity=args.gravity)  # the gravity; the stars come next
    s.set_stars(plummer(args.stars, args.scale, rng), np.zeros((args.stars, 3)))

    print(f"{'frame':>6} {'stars':>6} {'r10':>10} {'r50':>10} {'r90':>10} {'kinetic':>12}")
    while True:
        r10, r50, r90 = radii(s.positions)
        print(f"{s.frame:6d} {s.star_count:6d} {r10:10.2f} {r50:10.2f} {r90:10.2f} "
              f"{s.figures()['kinetic']:12.5g}")
        if s.frame >= args.frames:
            break
        s.tick(min(args.every, args.frames - s.frame))
    if args.save:
        s.save_state(args.save)


if __name__ == "__main__":
    main()
