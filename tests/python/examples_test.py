"""The examples of docs/python.md run as users run them, with fewer frames: the three scripts by
their own first line, and the notebook, executed by jupyter nbconvert."""
import json
import os
import subprocess
import sys

import pytest

from conftest import SOURCE

EXAMPLES = SOURCE / "examples" / "python"


def run(args, cwd, env=None, python=(sys.executable,)):
    done = subprocess.run([*python, *map(str, args)], cwd=cwd, capture_output=True,
                          text=True, env={**os.environ, **(env or {})}, timeout=600)
    assert done.returncode == 0, done.stderr
    return done.stdout


def script(args, cwd):
    """Runs an example as a user does, ./example.py: by its own first line, which names Debian's
    python3 (the one the package's module is for) whatever python3 comes first on PATH."""
    path = args[0]
    assert path.read_text().startswith("#!/usr/bin/python3\n"), path
    assert os.access(path, os.X_OK), f"{path} is not executable"
    return run(args, cwd, python=())


def test_gravity_sweep(tmp_path):
    out = script([EXAMPLES / "gravity_sweep.py", "--frames", 20, "--stars", 50], tmp_path)
    rows = [line.split() for line in out.splitlines()[2:]]
    assert [float(r[0]) for r in rows] == [0.25, 0.5, 1, 2, 4, 8]
    assert all(0 < int(r[1]) <= 50 for r in rows)


def test_plummer_sphere(tmp_path):
    out = script([EXAMPLES / "plummer.py", "--stars", 300, "--frames", 30, "--every", 10,
               "--save", "plummer.txt"], tmp_path)
    rows = [line.split() for line in out.splitlines()[1:]]
    assert [int(r[0]) for r in rows] == [0, 10, 20, 30]
    assert int(rows[0][1]) == 300 and float(rows[0][5]) == 0.0  # at rest at first
    r10, r50, r90 = map(float, rows[0][2:5])
    assert 0 < r10 < r50 < r90 < 2000  # the radii of a sphere of scale 200, truncated at 2000
    saved = (tmp_path / "plummer.txt").read_text()
    assert saved.count("/") == 6 * int(rows[-1][1])


def test_momentum_plot(tmp_path):
    out = script([EXAMPLES / "momentum.py", "--frames", 30, "--out", "m.png"], tmp_path)
    assert "30 frames" in out
    assert (tmp_path / "m.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_notebook_runs(tmp_path):
    env = {"GALAXY_FRAMES": "40", "GALAXY_PICTURES": str(tmp_path), "JUPYTER_RUNTIME_DIR": str(tmp_path),
           "PYDEVD_DISABLE_FILE_VALIDATION": "1"}
    run(["-m", "nbconvert", "--to", "notebook", "--execute", EXAMPLES / "galaxy.ipynb",
         "--output-dir", tmp_path, "--output", "executed.ipynb"], EXAMPLES, env)
    notebook = json.loads((tmp_path / "executed.ipynb").read_text())
    outputs = [o for cell in notebook["cells"] if cell["cell_type"] == "code" for o in cell["outputs"]]
    assert not [o for o in outputs if o["output_type"] == "error"]
    text = "".join("".join(o.get("text", "")) for o in outputs)
    assert "40 frames" in text
    assert sum("image/png" in o.get("data", {}) for o in outputs) == 2
    for picture in ("python_momentum.png", "python_stars.png"):
        assert (tmp_path / picture).read_bytes()[:4] == b"\x89PNG"
