"""positions and velocities are the live stars after every frame, however culling moved them."""
import numpy as np

import galaxy

LIMIT = 50000.0


def moving(positions, velocities=None):
    """A galaxy without pull (gravity 0): each star moves by its velocity every frame."""
    s = galaxy.Session()
    s.new_galaxy(stars=0, gravity=0.0)
    p = np.array(positions, dtype=float)
    s.set_stars(p, np.zeros_like(p) if velocities is None else velocities)
    return s


def test_culling_removes_escaped_stars_and_moves_the_rows_down():
    # Five stars A..E, B and E beyond the limit: B goes, C, D, E move down, E is found in row 3,
    # then its copy left in row 4 drops the top live star once more, D. A and C remain.
    a, b, c, d, e = [1, 2, 3], [LIMIT + 1, 0, 0], [4, 5, 6], [7, 8, 9], [0, 0, -LIMIT - 1]
    s = moving([a, b, c, d, e])
    before = s.positions
    assert s.star_count == 5 and s.tick() == 1
    assert s.star_count == 2
    np.testing.assert_array_equal(s.positions, [a, c])
    np.testing.assert_array_equal(s.velocities, np.zeros((2, 3)))
    # What was handed out before is a copy: it still shows the five stars as they were.
    np.testing.assert_array_equal(before, [a, b, c, d, e])


def test_a_star_leaves_the_frame_it_passes_the_limit():
    # The escape test is strict, on each axis alone: exactly at the limit stays.
    s = moving([[LIMIT - 2, 0, 0], [0, LIMIT, 0], [0, 0, 0], [3, 3, 3]],
               [[1, 0, 0], [0, 0, 0], [0, 0, -7], [0, 0, 0]])
    s.tick()
    np.testing.assert_array_equal(s.positions, [[LIMIT - 1, 0, 0], [0, LIMIT, 0], [0, 0, -7], [3, 3, 3]])
    s.tick()
    np.testing.assert_array_equal(s.positions, [[LIMIT, 0, 0], [0, LIMIT, 0], [0, 0, -14], [3, 3, 3]])
    s.tick()  # the first star is now at LIMIT + 1
    np.testing.assert_array_equal(s.positions, [[0, LIMIT, 0], [0, 0, -21], [3, 3, 3]])
    np.testing.assert_array_equal(s.velocities, [[0, 0, 0], [0, 0, -7], [0, 0, 0]])
    assert s.figures()["stars"] == 3


def test_without_culling_every_star_stays():
    s = moving([[LIMIT * 3, 0, 0], [1, 1, 1]], [[5, 0, 0], [0, 0, 0]])
    s.culling = False
    assert s.culling is False
    s.tick(4)
    np.testing.assert_array_equal(s.positions, [[LIMIT * 3 + 20, 0, 0], [1, 1, 1]])
    s.culling = True
    s.tick()
    np.testing.assert_array_equal(s.positions, [[1, 1, 1]])


def test_the_arrays_are_fresh_copies_that_belong_to_the_caller():
    s = galaxy.Session(seed=3)
    s.new_galaxy(stars=50)
    p, v = s.positions, s.velocities
    for a in (p, v):
        assert a.dtype == np.float64 and a.shape == (50, 3) and a.flags.c_contiguous
        assert a.flags.writeable and a.flags.owndata
    assert p is not s.positions
    p[:] = 0.0
    assert not np.array_equal(s.positions, p)  # changing a copy changes no star
    s.tick()
    assert not np.array_equal(s.velocities, v)  # an old copy keeps the old frame


def test_the_two_star_frame():
    # At (0, 0, 0) and (10, 0, 0) with gravity 1: each gets 0.01 toward the other.
    s = galaxy.Session()
    s.set_stars([[0, 0, 0], [10, 0, 0]], [[0, 0, 0], [0, 0, 0]])
    s.tick()
    np.testing.assert_array_equal(s.velocities, [[0.01, 0, 0], [-0.01, 0, 0]])
    np.testing.assert_array_equal(s.positions, [[0.01, 0, 0], [9.99, 0, 0]])
    assert s.figures()["px"] == 0.0


def test_a_full_table_and_an_empty_one():
    rng = np.random.default_rng(1)
    s = galaxy.Session()
    p = rng.uniform(-100, 100, size=(10000, 3))
    v = rng.normal(size=(10000, 3)).astype(np.float32)  # any float width
    s.set_stars(p, v)
    assert s.star_count == 10000
    assert s.positions.tobytes() == p.tobytes()
    assert s.velocities.tobytes() == v.astype(np.float64).tobytes()
    # Fortran order, integers and views with strides come in as their numbers.
    s.set_stars(np.asfortranarray(p[::2]), np.arange(15000).reshape(5000, 3))
    assert s.positions.tobytes() == np.ascontiguousarray(p[::2]).tobytes()
    assert s.velocities.tobytes() == np.arange(15000, dtype=np.float64).reshape(5000, 3).tobytes()
    s.set_stars(np.zeros((0, 3)), np.zeros((0, 3)))
    assert s.star_count == 0 and s.positions.shape == (0, 3)
    assert s.tick(2) == 2 and s.frame == 2


def test_set_stars_on_a_running_galaxy_changes_only_the_stars(tmp_path):
    s = galaxy.Session(seed=8)
    s.log_to(tmp_path / "log.txt", every=2)
    s.new_galaxy(stars=10, gravity=2.0)
    s.tick(3)
    p, v = s.positions, s.velocities
    s.set_stars(p[:4], v[:4] * 0.5)
    assert (s.frame, s.gravity, s.star_count) == (3, 2.0, 4)
    s.tick(3)
    assert s.frame == 6
    lines = (tmp_path / "log.txt").read_bytes().split(b"\r\n")[:-1]
    assert len(lines) == 3  # at frames 2, 4 and 6: the countdown went on
    assert lines[-1].count(b"/") == 4 * 6  # the last line shows the four stars
