"""What every test of the module shares: the program to compare with, and files in a temporary
folder. ctest sets PYTHONPATH to the module's build folder, GALAXY to the program and
GALAXY_SOURCE_DIR to the source tree."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

SOURCE = pathlib.Path(os.environ.get("GALAXY_SOURCE_DIR", pathlib.Path(__file__).parents[2]))


@pytest.fixture(scope="session")
def program():
    path = os.environ.get("GALAXY")
    if not path:
        pytest.fail("GALAXY must name the galaxy program (ctest sets it)")
    return path


@pytest.fixture
def batch(program, tmp_path):
    """Runs `galaxy --batch` with the given options in tmp_path and returns what it saved."""

    def run(*options):
        args = [program, "--batch", "--quiet", *map(str, options)]
        done = subprocess.run(args, cwd=tmp_path, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done

    return run


def read_snapshot(path):
    """The six numbers of every star of a snapshot file, as (positions, velocities)."""
    text = pathlib.Path(path).read_text()
    fields = text.split("/")[:-1]
    assert len(fields) % 6 == 0
    rows = np.array([float(f) if f.strip() else 0.0 for f in fields]).reshape(-1, 6)
    return rows[:, :3], rows[:, 3:]


def same_bits(a, b):
    a, b = np.ascontiguousarray(a, dtype=np.float64), np.ascontiguousarray(b, dtype=np.float64)
    return a.shape == b.shape and a.tobytes() == b.tobytes()
