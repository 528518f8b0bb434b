"""Every refused call raises and leaves the session exactly as it was: stars, run, log."""
import errno
import math
import os
import pathlib

import numpy as np
import pytest

import galaxy


def start(tmp_path, name):
    s = galaxy.Session(seed=4)
    s.log_to(tmp_path / name, every=3)
    s.new_galaxy(stars=30, gravity=1.5, spread=200.0)
    s.tick(5)
    return s


def state(s):
    f = s.figures()
    return (s.frame, s.star_count, s.gravity, s.hours, s.culling, s.log_file,
            s.positions.tobytes(), s.velocities.tobytes(), tuple(map(repr, f.values())))


def files(tmp_path):
    (tmp_path / "bad_field.txt").write_text("1/2/x/4/5/6/\r\n")
    (tmp_path / "empty.txt").write_text("")
    (tmp_path / "too_many.txt").write_text("0/" * (6 * 10001))
    (tmp_path / "good.txt").write_text("1/2/3/0/0/0/\r\n")
    (tmp_path / "plain").write_text("a file, not a folder")


def rows(n, width=3):
    return np.zeros((n, width))


FILE_FAULTS = [
    # call, exception, errno, the name it reports (relative to tmp_path)
    (lambda s, t: s.open_state(t / "missing.txt"), FileNotFoundError, errno.ENOENT, "missing.txt"),
    (lambda s, t: s.open_state(t / "no" / "x.txt"), FileNotFoundError, errno.ENOENT, "no/x.txt"),
    (lambda s, t: s.open_state(t), IsADirectoryError, errno.EISDIR, ""),
    (lambda s, t: s.open_state(str(t / "plain" / "x")), NotADirectoryError, errno.ENOTDIR, "plain/x"),
    (lambda s, t: s.save_state(t), IsADirectoryError, errno.EISDIR, ""),
    (lambda s, t: s.save_state(t / "no" / "x.txt"), FileNotFoundError, errno.ENOENT, "no/x.txt"),
    (lambda s, t: s.save_state(bytes(t / "plain" / "x")), NotADirectoryError, errno.ENOTDIR, "plain/x"),
    (lambda s, t: s.log_to(t, every=2), IsADirectoryError, errno.EISDIR, ""),
    (lambda s, t: s.log_to(t / "no" / "log.txt"), FileNotFoundError, errno.ENOENT, "no/log.txt"),
    # the system's own refusal, met only when writing
    (lambda s, t: s.save_state("/dev/full"), OSError, errno.ENOSPC, "/dev/full"),
]

BAD_CALLS = [
    # what is of the wrong type raises TypeError, as Python's own functions do; a value out of
    # range or a file that is no snapshot raises BadInput (a ValueError)
    # new_galaxy: star counts, gravity and spread that batch mode refuses or that are no count
    (lambda s, t: s.new_galaxy(stars=2.5), TypeError),
    (lambda s, t: s.new_galaxy(stars=-1), galaxy.BadInput),
    (lambda s, t: s.new_galaxy(stars=10001), galaxy.BadInput),
    (lambda s, t: s.new_galaxy(stars=True), TypeError),
    (lambda s, t: s.new_galaxy(stars="20"), TypeError),
    (lambda s, t: s.new_galaxy(stars=None), TypeError),
    (lambda s, t: s.new_galaxy(stars=2**70), galaxy.BadInput),
    (lambda s, t: s.new_galaxy(gravity=math.nan), galaxy.BadInput),
    (lambda s, t: s.new_galaxy(gravity=math.inf), galaxy.BadInput),
    (lambda s, t: s.new_galaxy(gravity="1"), TypeError),
    (lambda s, t: s.new_galaxy(gravity=None), TypeError),
    (lambda s, t: s.new_galaxy(gravity=1e400), galaxy.BadInput),
    (lambda s, t: s.new_galaxy(gravity=10**400), galaxy.BadInput),  # an int beyond any double
    (lambda s, t: s.new_galaxy(spread=-math.inf), galaxy.BadInput),
    (lambda s, t: s.new_galaxy(spread=np.float64("nan")), galaxy.BadInput),
    (lambda s, t: s.new_galaxy(spread=1j), TypeError),
    # open_state: numbers, and files that are no snapshot
    (lambda s, t: s.open_state(t / "good.txt", gravity=math.nan), galaxy.BadInput),
    (lambda s, t: s.open_state(t / "good.txt", hours=math.inf), galaxy.BadInput),
    (lambda s, t: s.open_state(t / "bad_field.txt"), galaxy.BadInput),
    (lambda s, t: s.open_state(t / "empty.txt"), galaxy.BadInput),
    (lambda s, t: s.open_state(t / "too_many.txt"), galaxy.BadInput),
    (lambda s, t: s.open_state(t / "log.txt"), galaxy.BadInput),  # the log being written
    (lambda s, t: s.open_state(42), TypeError),
    # set_stars: shapes, row counts, and what is no real number
    (lambda s, t: s.set_stars(rows(4, 2), rows(4, 2)), galaxy.BadInput),
    (lambda s, t: s.set_stars(np.zeros(3), np.zeros(3)), galaxy.BadInput),
    (lambda s, t: s.set_stars(np.zeros((2, 3, 1)), np.zeros((2, 3, 1))), galaxy.BadInput),
    (lambda s, t: s.set_stars(rows(4), rows(5)), galaxy.BadInput),
    (lambda s, t: s.set_stars(rows(10001), rows(10001)), galaxy.BadInput),
    (lambda s, t: s.set_stars(rows(2), rows(2, 4)), galaxy.BadInput),
    (lambda s, t: s.set_stars([["a", "b", "c"]], rows(1)), TypeError),
    (lambda s, t: s.set_stars([["1", "2", "3"]], rows(1)), TypeError),
    (lambda s, t: s.set_stars(rows(1) + 1j, rows(1)), TypeError),
    (lambda s, t: s.set_stars(np.array([[object()] * 3]), rows(1)), TypeError),
    (lambda s, t: s.set_stars(np.ones((1, 3), dtype=bool), rows(1)), TypeError),
    (lambda s, t: s.set_stars([[1, 2, 3], [1, 2]], rows(2)), galaxy.BadInput),
    (lambda s, t: s.set_stars(None, rows(1)), TypeError),
    # tick, save_state and log_to
    (lambda s, t: s.tick(-1), galaxy.BadInput),
    (lambda s, t: s.tick(1.5), TypeError),
    (lambda s, t: s.tick("3"), TypeError),
    (lambda s, t: s.save_state(t / "log.txt"), galaxy.BadInput),  # over the log being written
    (lambda s, t: s.save_state(None), TypeError),
    (lambda s, t: s.log_to(t / "other.txt", every=math.nan), galaxy.BadInput),
    (lambda s, t: s.log_to(t / "other.txt", every=math.inf), galaxy.BadInput),
    (lambda s, t: s.log_to(t / "other.txt", every="3"), TypeError),
]


def test_every_refusal_leaves_the_session_as_it_was(tmp_path):
    files(tmp_path)
    s = start(tmp_path, "log.txt")
    before = state(s)
    log = (tmp_path / "log.txt").read_bytes()
    for call, kind, code, name in FILE_FAULTS:
        with pytest.raises(kind) as caught:
            call(s, tmp_path)
        assert caught.value.errno == code
        assert caught.value.filename == str(tmp_path / name)  # an absolute name stays itself
        assert state(s) == before, caught.value
    for call, kind in BAD_CALLS:
        with pytest.raises(kind) as caught:
            call(s, tmp_path)
        assert type(caught.value) is kind, caught.value  # a BadInput is no TypeError, and the reverse
        assert str(caught.value)
        assert state(s) == before, caught.value
    assert (tmp_path / "log.txt").read_bytes() == log
    assert not (tmp_path / "other.txt").exists()

    # The refusals left nothing behind: the run goes on as one that never met them, log included.
    r = start(tmp_path, "reference_log.txt")
    for session in (s, r):
        session.tick(7)
    assert s.frame == r.frame == 12
    assert s.positions.tobytes() == r.positions.tobytes()
    assert s.velocities.tobytes() == r.velocities.tobytes()
    assert (tmp_path / "log.txt").read_bytes() == (tmp_path / "reference_log.txt").read_bytes()


@pytest.mark.parametrize("keywords, kind", [
    (dict(seed=-1), galaxy.BadInput), (dict(seed=2**64), galaxy.BadInput),
    (dict(seed=1.0), TypeError), (dict(seed="7"), TypeError), (dict(seed=False), TypeError),
    (dict(threads=-1), galaxy.BadInput), (dict(threads=257), galaxy.BadInput),
    (dict(threads=2.0), TypeError),
    (dict(kernel="nope"), galaxy.BadInput), (dict(kernel="AUTO"), galaxy.BadInput),
    (dict(kernel=3), TypeError), (dict(kernel=b"auto"), TypeError),
])
def test_a_session_is_refused_bad_settings(keywords, kind):
    with pytest.raises(kind) as caught:
        galaxy.Session(**keywords)
    assert type(caught.value) is kind


def test_refusals_name_what_was_wrong(tmp_path):
    s = galaxy.Session()
    with pytest.raises(TypeError, match="whole number from 0 to 10000, not 2.5"):
        s.new_galaxy(stars=2.5)
    with pytest.raises(galaxy.BadInput, match="whole number from 0 to 10000, not -1"):
        s.new_galaxy(stars=-1)
    with pytest.raises(galaxy.BadInput, match=r"shape \(n, 3\).*not \(4, 2\)"):
        s.set_stars(rows(4, 2), rows(4, 2))
    with pytest.raises(galaxy.BadInput, match="at most 10000 stars, not 10001"):
        s.set_stars(rows(10001), rows(10001))
    (tmp_path / "bad.txt").write_text("1/2/x/4/5/6/")
    with pytest.raises(galaxy.BadInput, match='star 1, field z holds "x"'):
        s.open_state(tmp_path / "bad.txt")
    with pytest.raises(galaxy.BadInput, match="no galaxy to save"):
        s.save_state(tmp_path / "nothing.txt")
    assert not (tmp_path / "nothing.txt").exists()
    with pytest.raises(FileNotFoundError) as caught:
        s.open_state(tmp_path / "missing.txt")
    assert "Cannot open" in caught.value.__notes__[0]
    # A fresh session stays without a galaxy after all that.
    assert s.star_count == 0 and s.frame == 0
    assert issubclass(galaxy.BadInput, ValueError)


def test_a_log_that_cannot_be_written_stops_the_tick_after_its_frame():
    s = galaxy.Session(seed=4)
    s.new_galaxy(stars=10)
    s.log_to("/dev/full", every=3)
    with pytest.raises(OSError) as caught:
        s.tick(10)
    assert (caught.value.errno, caught.value.filename) == (errno.ENOSPC, "/dev/full")
    assert "logging is off" in caught.value.__notes__[0]
    assert s.frame == 3  # the frame whose line failed was computed
    assert s.tick(10) == 10  # and the run goes on without the log


@pytest.mark.parametrize("name", ["important\0.txt", b"important\0.txt", "\0"])
def test_a_file_name_with_a_nul_is_a_value_error_and_touches_nothing(tmp_path, name):
    s = start(tmp_path, "log.txt")
    before = state(s)
    folder = sorted(p.name for p in tmp_path.iterdir())
    prefix = os.fsencode(tmp_path) + b"/"
    full = prefix + os.fsencode(name)
    with pytest.raises(ValueError, match="without a NUL byte"):
        s.save_state(full)
    with pytest.raises(ValueError, match="without a NUL byte"):
        s.open_state(full)
    with pytest.raises(ValueError, match="without a NUL byte"):
        s.log_to(full)
    assert state(s) == before
    assert sorted(p.name for p in tmp_path.iterdir()) == folder
    # As Python's own open has it.
    with pytest.raises(ValueError):
        open(full, "w")
