#!/usr/bin/python3
"""A sweep of gravity constants: the same galaxy (one seed) under each, and what it became.

    PYTHONPATH=build/release/python python3 examples/python/gravity_sweep.py

prints, for every gravity constant, the stars left after the frames (culling removes those that
flew beyond 50000 world units), the kinetic energy and the largest speed.
"""
import argparse

import galaxy


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=500, help="frames per galaxy (default 500)")
    parser.add_argument("--stars", type=int, default=300, help="stars per galaxy (default 300)")
    args = parser.parse_args()

    print(f"{args.stars} stars, {args.frames} frames, spread 500, seed 1")
    print(f"{'gravity':>8} {'stars left':>10} {'kinetic':>14} {'vmax':>10}")
    for gravity in (0.25, 0.5, 1.0, 2.0, 4.0, 8.0):
        s = galaxy.Session(seed=1)  # the same starting positions every time
        s.new_galaxy(stars=args.stars, gravity=gravity, spread=500.0)
        s.tick(args.frames)
        f = s.figures()
        print(f"{gravity:8g} {s.star_count:10d} {f['kinetic']:14.6g} {f['vmax']:10.4g}")


if __name__ == "__main__":
    main()
