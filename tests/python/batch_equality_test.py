"""The module and batch mode drive one session: the same options give the same bytes."""
import pathlib

import numpy as np
import pytest

import galaxy
from conftest import SOURCE, read_snapshot, same_bits

# (keywords of Session and new_galaxy, culling, frames) against the same run in batch mode.
NEW_GALAXIES = [
    (dict(seed=7, stars=500), True, 10),
    (dict(seed=1, stars=200, gravity=-0.5, spread=80.0), True, 25),
    (dict(seed=3, stars=300, gravity=50.0, spread=40.0), False, 15),  # stars fly off, none removed
    (dict(seed=3, stars=300, gravity=50.0, spread=40.0), True, 15),  # the same, culled
    (dict(seed=18446744073709551615, stars=64, gravity=1e-3, spread=1e3), True, 5),
    (dict(seed=5, stars=1, threads=1), True, 3),
    (dict(seed=5, stars=0), True, 3),
]


def batch_options(kw, culling, frames):
    options = ["--seed", kw["seed"], "--stars", kw["stars"], "--frames", frames]
    for key in ("gravity", "spread", "threads"):
        if key in kw:
            options += [f"--{key}", repr(kw[key])]
    if not culling:
        options.append("--no-cull")
    return options


def run_module(kw, culling, frames, saved):
    s = galaxy.Session(seed=kw["seed"], threads=kw.get("threads", 0))
    s.culling = culling
    s.new_galaxy(**{k: v for k, v in kw.items() if k in ("stars", "gravity", "spread")})
    assert s.tick(frames) == frames
    s.save_state(saved)
    return s


@pytest.mark.parametrize("kw, culling, frames", NEW_GALAXIES)
def test_new_galaxy_saves_the_bytes_of_batch_mode(kw, culling, frames, batch, tmp_path):
    batch(*batch_options(kw, culling, frames), "--save", "batch.txt")
    s = run_module(kw, culling, frames, tmp_path / "module.txt")
    expected = (tmp_path / "batch.txt").read_bytes()
    assert (tmp_path / "module.txt").read_bytes() == expected
    # The arrays are the snapshot's numbers, bit for bit.
    positions, velocities = read_snapshot(tmp_path / "batch.txt")
    if kw["stars"] == 0:
        positions = velocities = np.zeros((0, 3))
    assert same_bits(s.positions, positions)
    assert same_bits(s.velocities, velocities)
    assert s.star_count == len(positions)
    assert s.frame == frames


def test_every_kernel_and_thread_count_gives_the_same_bytes(tmp_path):
    saved = []
    kernels = ["auto", "scalar", "sse2", "avx2"]
    for kernel in kernels:
        for threads in (1, 3):
            try:
                s = galaxy.Session(seed=11, threads=threads, kernel=kernel)
            except galaxy.BadInput:
                continue  # not built, or not run by this processor
            s.new_galaxy(stars=700, gravity=2.0, spread=300.0)
            s.tick(4)
            name = tmp_path / f"{kernel}-{threads}.txt"
            s.save_state(name)
            saved.append(name.read_bytes())
    assert len(saved) >= 4
    assert all(b == saved[0] for b in saved)


@pytest.mark.parametrize("example, gravity, frames", [
    ("collision.txt", 1.0, 20),
    ("disc.txt", 2.0, 12),
    ("pair.txt", -1.0, 30),
])
def test_set_stars_then_tick_is_open_state(example, gravity, frames, batch, tmp_path):
    snapshot = SOURCE / "examples" / example
    batch("--open", snapshot, "--gravity", repr(gravity), "--frames", frames, "--save", "batch.txt")
    positions, velocities = read_snapshot(snapshot)

    # From the snapshot's numbers, as lists as well as arrays.
    s = galaxy.Session()
    s.new_galaxy(stars=0, gravity=gravity)
    s.set_stars(positions.tolist(), velocities)
    s.tick(frames)
    s.save_state(tmp_path / "set.txt")
    assert (tmp_path / "set.txt").read_bytes() == (tmp_path / "batch.txt").read_bytes()

    # And open_state itself.
    o = galaxy.Session()
    o.open_state(snapshot, gravity=gravity, hours=2.5)
    assert o.hours >= 2.5 and o.frame == 0 and o.gravity == gravity
    o.tick(frames)
    o.save_state(tmp_path / "open.txt")
    assert (tmp_path / "open.txt").read_bytes() == (tmp_path / "batch.txt").read_bytes()


def test_set_stars_on_a_fresh_session_starts_a_galaxy_of_gravity_1(batch, tmp_path):
    snapshot = SOURCE / "examples" / "collision.txt"
    batch("--open", snapshot, "--frames", 7, "--save", "batch.txt")
    s = galaxy.Session()
    s.set_stars(*read_snapshot(snapshot))
    assert (s.gravity, s.frame) == (1.0, 0)
    s.tick(7)
    s.save_state(tmp_path / "set.txt")
    assert (tmp_path / "set.txt").read_bytes() == (tmp_path / "batch.txt").read_bytes()


def test_set_stars_takes_what_a_snapshot_may_hold(batch, tmp_path):
    """Infinities and NaN load from a snapshot; from arrays they run the same way."""
    text = "0/0/0/0/0/0/10/0/0/0/0/0/NaN/1/2/0/0/0/3/Infinity/0/0/-Infinity/0/5/5/5/1/1/1/\r\n"
    (tmp_path / "odd.txt").write_bytes(text.encode())
    batch("--open", "odd.txt", "--frames", 3, "--save", "batch.txt")
    s = galaxy.Session()
    s.set_stars(*read_snapshot(tmp_path / "odd.txt"))
    s.tick(3)
    s.save_state(tmp_path / "set.txt")
    assert (tmp_path / "set.txt").read_bytes() == (tmp_path / "batch.txt").read_bytes()


def test_a_loaded_snapshot_saves_its_own_texts_until_set_stars_replaces_them(tmp_path):
    (tmp_path / "typed.txt").write_bytes(b" 1.50/2e0/-0/0.0/0/0/\r\n")
    s = galaxy.Session()
    s.open_state(tmp_path / "typed.txt")
    s.save_state(tmp_path / "again.txt")
    assert (tmp_path / "again.txt").read_bytes() == b" 1.50/2e0/-0/0.0/0/0/\r\n"
    s.set_stars(s.positions, s.velocities)
    s.save_state(tmp_path / "set.txt")
    assert (tmp_path / "set.txt").read_bytes() == b"1.5/2/0/0/0/0/\r\n"


@pytest.mark.parametrize("before", [True, False])
def test_the_log_is_batch_modes_log(before, batch, tmp_path):
    """log_to before new_galaxy, or right after it, logs what --log and --log-every log."""
    batch("--seed", 2, "--stars", 40, "--frames", 25, "--log", "batch.txt", "--log-every", 4)
    s = galaxy.Session(seed=2)
    if before:
        s.log_to(tmp_path / "module.txt", every=4)
    s.new_galaxy(stars=40)
    if not before:
        s.log_to(tmp_path / "module.txt", every=4)
    s.tick(25)
    assert s.log_file == str(tmp_path / "module.txt")
    assert (tmp_path / "module.txt").read_bytes() == (tmp_path / "batch.txt").read_bytes()
    s.log_to(None)
    s.tick(10)
    assert (tmp_path / "module.txt").read_bytes() == (tmp_path / "batch.txt").read_bytes()
    assert s.log_file is None


@pytest.mark.parametrize("every, whole", [(0.5, 1), (1, 1), (0, 1), (-3, 1), (1.5, 2), (2.5, 3)])
def test_a_log_cadence_below_one_or_with_a_fraction_is_batch_modes(every, whole, batch, tmp_path):
    """1 or less: a line every frame; a fraction above 1: every ceil(F) frames, as --log-every."""
    batch("--seed", 6, "--stars", 12, "--frames", 11, "--log", "batch.txt", "--log-every", every)
    batch("--seed", 6, "--stars", 12, "--frames", 11, "--log", "whole.txt", "--log-every", whole)
    s = galaxy.Session(seed=6)
    s.log_to(tmp_path / "module.txt", every=every)
    s.new_galaxy(stars=12)
    s.tick(11)
    assert (tmp_path / "module.txt").read_bytes() == (tmp_path / "batch.txt").read_bytes()
    assert (tmp_path / "batch.txt").read_bytes() == (tmp_path / "whole.txt").read_bytes()


def test_a_log_with_open_state_is_batch_modes(batch, tmp_path):
    snapshot = SOURCE / "examples" / "pair.txt"
    batch("--open", snapshot, "--frames", 9, "--log", "batch.txt", "--log-every", 2)
    s = galaxy.Session()
    s.log_to(tmp_path / "module.txt", every=2)
    s.open_state(snapshot)
    s.tick(9)
    assert (tmp_path / "module.txt").read_bytes() == (tmp_path / "batch.txt").read_bytes()


def test_figures_are_the_stats_rows(batch, tmp_path):
    batch("--seed", 9, "--stars", 150, "--frames", 6, "--stats", "stats.csv")
    lines = (tmp_path / "stats.csv").read_text().splitlines()
    header = lines[0].split(",")
    last = dict(zip(header, lines[-1].split(",")))
    s = galaxy.Session(seed=9)
    s.new_galaxy(stars=150)
    s.tick(6)
    f = s.figures()
    assert f["frame"] == int(last["frame"]) == 6
    assert f["stars"] == int(last["stars"])
    for key in ("px", "py", "pz", "cx", "cy", "cz", "kinetic", "vmax"):
        assert f[key] == float(last[key]), key


def test_no_galaxy_yet():
    s = galaxy.Session()
    assert (s.star_count, s.frame, s.gravity) == (0, 0, 0.0)
    assert s.positions.shape == (0, 3) and s.velocities.shape == (0, 3)
    assert s.tick(5) == 0 and s.frame == 0
    f = s.figures()
    assert f["stars"] == 0 and np.isnan(f["cx"]) and f["kinetic"] == 0.0
    assert "no galaxy" in repr(s)
