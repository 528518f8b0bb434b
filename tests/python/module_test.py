"""The module as a user meets it: its version, its documentation, its errors."""
import inspect
import pydoc
import subprocess

import pytest

import galaxy


def test_the_version_is_the_programs(program):
    said = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout
    assert said == f"galaxy {galaxy.__version__}\n"


def test_help_documents_every_operation():
    doc = galaxy.Session.__doc__
    assert "seed" in doc and "threads" in doc and "kernel" in doc
    for name in ("new_galaxy", "open_state", "set_stars", "tick", "save_state", "log_to", "figures",
                 "positions", "velocities", "culling", "frame", "hours", "star_count", "gravity"):
        member = getattr(galaxy.Session, name)
        assert member.__doc__ and len(member.__doc__) > 40, name
    assert "BadInput" in galaxy.__doc__ and "TypeError" in galaxy.__doc__


SIGNATURES = [
    # what inspect.signature reads, as a user writes the calls
    (lambda: galaxy.Session, "(seed=None, threads=0, kernel='auto')"),
    (lambda: galaxy.Session.new_galaxy, "(self, /, stars=20, gravity=1.0, spread=500.0)"),
    (lambda: galaxy.Session(seed=1).new_galaxy, "(stars=20, gravity=1.0, spread=500.0)"),
    (lambda: galaxy.Session(seed=1).open_state, "(file, gravity=1.0, hours=0.0)"),
    (lambda: galaxy.Session(seed=1).set_stars, "(positions, velocities)"),
    (lambda: galaxy.Session(seed=1).tick, "(frames=1)"),
    (lambda: galaxy.Session(seed=1).save_state, "(file)"),
    (lambda: galaxy.Session(seed=1).log_to, "(file, every=100)"),
    (lambda: galaxy.Session(seed=1).figures, "()"),
]


@pytest.mark.parametrize("member, signature", SIGNATURES)
def test_inspect_reads_every_signature(member, signature):
    assert str(inspect.signature(member())) == signature


def test_help_shows_the_signatures_and_the_docstrings_leave_them_out():
    shown = pydoc.render_doc(galaxy.Session, renderer=pydoc.plaintext)
    for line in ("Session(seed=None, threads=0, kernel='auto')",
                 "new_galaxy(self, /, stars=20, gravity=1.0, spread=500.0)",
                 "tick(self, /, frames=1)", "log_to(self, /, file, every=100)"):
        assert line in shown, line
    assert "\n--\n" not in shown
    assert galaxy.Session.new_galaxy.__doc__.startswith("Makes a new galaxy")
    # The keywords of the signatures are the ones the calls take.
    s = galaxy.Session(seed=1, threads=1, kernel="auto")
    s.new_galaxy(stars=3, gravity=2.0, spread=10.0)
    assert s.tick(frames=2) == 2


def test_the_errors_are_pythons():
    assert issubclass(galaxy.BadInput, ValueError)
    assert issubclass(galaxy.SessionBusy, RuntimeError)
    assert galaxy.STAR_CAPACITY == 10000
