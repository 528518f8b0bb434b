"""The module as a user meets it: its version, its documentation, its errors."""
import subprocess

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
    assert galaxy.Session.new_galaxy.__doc__.startswith("new_galaxy(stars=20, gravity=1.0, spread=500.0)")
    assert "BadInput" in galaxy.__doc__


def test_the_errors_are_pythons():
    assert issubclass(galaxy.BadInput, ValueError)
    assert issubclass(galaxy.SessionBusy, RuntimeError)
    assert galaxy.STAR_CAPACITY == 10000
