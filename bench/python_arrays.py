#!/usr/bin/python3
"""What the Python module's arrays cost at a full table of 10000 stars, against one frame.

    PYTHONPATH=build/release/python python3 bench/python_arrays.py

positions and velocities are fresh (n, 3) copies at every read; set_stars copies the arrays in.
"""
import timeit

import numpy as np

import galaxy


def best(stmt, number):
    return min(timeit.repeat(stmt, number=number, repeat=7)) / number


def main():
    s = galaxy.Session(seed=1)
    s.new_galaxy(stars=10000)
    p, v = s.positions, s.velocities
    print(f"galaxy {galaxy.__version__}, {s.star_count} stars")
    rows = [
        ("positions (a copy)", best(lambda: s.positions, 200)),
        ("velocities (a copy)", best(lambda: s.velocities, 200)),
        ("figures()", best(s.figures, 200)),
        ("set_stars(p, v)", best(lambda: s.set_stars(p, v), 200)),
        ("numpy copy of (10000, 3)", best(p.copy, 200)),
        ("tick(1), every core", best(lambda: s.tick(1), 2)),
    ]
    for name, seconds in rows:
        print(f"{name:28} {seconds * 1e6:12.1f} µs")


if __name__ == "__main__":
    main()
