"""python/galaxy/__init__.pyi against the compiled module, by mypy's stubtest: every member the
module has is in the stub with its signature, and nothing the module lacks. A member added to the
module and not to the stub fails here. Then mypy reads the examples and a few wrong calls through
the stub as an editor does."""
import os
import shutil
import subprocess
import sys

import pytest

from conftest import SOURCE

STUB = SOURCE / "python" / "galaxy"


def mypy(module, args, tmp_path, stubs=STUB.parent):
    """Runs mypy's `module` (mypy or mypy.stubtest) with the stubs of `stubs` in tmp_path."""
    env = {**os.environ, "MYPYPATH": str(stubs)}
    return subprocess.run([sys.executable, "-m", module, *map(str, args)], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=300)


def stubtest(tmp_path, stubs=STUB.parent):
    return mypy("mypy.stubtest", ["--allowlist", SOURCE / "tests/python/stubtest_allowlist.txt", "galaxy"],
                tmp_path, stubs)


def test_the_stub_has_every_member_and_signature_of_the_module(tmp_path):
    assert (STUB / "py.typed").exists()
    done = stubtest(tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr


@pytest.mark.parametrize("change, flagged", [
    # a member of the module that the stub lacks
    (lambda text: text.replace("    def figures(self, /) -> _Figures: ...\n", ""), "galaxy.Session.figures"),
    (lambda text: text.replace("class SessionBusy(RuntimeError): ...\n", ""), "galaxy.SessionBusy"),
    # a default or a keyword the module does not have
    (lambda text: text.replace("frames: SupportsIndex = 1", "frames: SupportsIndex = 2"), "galaxy.Session.tick"),
    (lambda text: text.replace("every: _Real = 100", "each: _Real = 100"), "galaxy.Session.log_to"),
    # a member the module does not have
    (lambda text: text + "def no_such_function(frames: int) -> None: ...\n", "galaxy.no_such_function"),
])
def test_stubtest_flags_a_stub_that_differs(change, flagged, tmp_path):
    stubs = tmp_path / "stubs"
    shutil.copytree(STUB, stubs / "galaxy")
    text = (STUB / "__init__.pyi").read_text()
    changed = change(text)
    assert changed != text
    (stubs / "galaxy" / "__init__.pyi").write_text(changed)
    done = stubtest(tmp_path, stubs)
    assert done.returncode == 1
    assert f"error: {flagged} " in done.stdout, done.stdout


def test_mypy_reads_the_examples_and_refuses_wrong_calls(tmp_path):
    done = mypy("mypy", ["--ignore-missing-imports", *sorted((SOURCE / "examples" / "python").glob("*.py"))],
                tmp_path)
    assert done.returncode == 0, done.stdout
    (tmp_path / "wrong.py").write_text(
        "import galaxy\n"
        "s = galaxy.Session(seed=1)\n"
        "s.tick('3')\n"
        "kinetic: str = s.figures()['kinetic']\n"
        "s.new_galaxy(star=3)\n"
        "s.frame = 4\n"
        "positions: list[float] = s.positions\n")
    done = mypy("mypy", ["wrong.py"], tmp_path)
    assert done.returncode == 1
    lines = [line for line in done.stdout.splitlines() if ": error: " in line]
    assert [line.split(":")[1] for line in lines] == ["3", "4", "5", "6", "7"], done.stdout
