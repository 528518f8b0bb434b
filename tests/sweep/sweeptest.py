"""What the galaxy-sweep tests share: the programs under test, runs made by hand to compare
with, folders of their own, and a main that tells ctest when every test was skipped."""
import os
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

GALAXY = os.environ["GALAXY"]
SWEEP = os.environ["GALAXY_SWEEP"]
SOURCE = os.environ.get("GALAXY_SOURCE_DIR", "")
SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these tests
HERE = os.path.dirname(os.path.abspath(__file__))


# The galaxy that galaxy-sweep is given: this build's, which answers --options-json.
PROGRAM = GALAXY


def galaxy_help():
    return subprocess.run([GALAXY, "--help"], capture_output=True, text=True, check=True).stdout


def has_resume():
    return "--resume" in galaxy_help()


NO_RESUME = ("galaxy --help lists no --resume: carrying runs on after an interruption needs "
             "the run life cycle's --resume in batch mode")


def sweep(*args, env=None, timeout=120, cwd=None):
    return subprocess.run([SWEEP, *args, "--galaxy", PROGRAM] if args and args[0] != "--collect"
                          else [SWEEP, *args], capture_output=True, text=True, timeout=timeout,
                          env=env, cwd=cwd)


def by_hand(folder, options):
    """The run as a user types it, in a folder of its own: galaxy --batch OPTIONS --save
    snapshot.txt. Returns the snapshot's bytes."""
    os.makedirs(folder, exist_ok=True)
    r = subprocess.run([GALAXY, "--batch", *options, "--save", "snapshot.txt", "--quiet"],
                       cwd=folder, capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, f"galaxy --batch {shlex.join(options)}: {r.stderr}"
    return read_bytes(os.path.join(folder, "snapshot.txt"))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def text(path):
    with open(path, newline="") as f:
        return f.read()


def write(path, text):
    with open(path, "w", newline="") as f:
        f.write(text)


def tree(folder):
    """Every file under folder with its bytes and modification time, for "nothing changed"."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            found[os.path.relpath(path, folder)] = (st.st_mtime_ns, read_bytes(path))
    return found


def summary_rows(out):
    import csv
    with open(os.path.join(out, "summary.csv"), newline="") as f:
        return list(csv.DictReader(f))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, timeout, step=0.5, what="the condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(step)
    raise AssertionError(f"{what} did not come within {timeout} s")


class Folder(unittest.TestCase):
    """A test in an empty folder of its own, removed afterwards."""

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="galaxy-sweep-test-")
        self.dir = self._dir.name
        self.addCleanup(self._dir.cleanup)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)


def main():
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(SKIPPED)
    sys.exit(0)
