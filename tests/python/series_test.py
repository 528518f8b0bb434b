"""galaxy.Series: a recorded run's frames as sessions, the same bits as the run saved at that
frame, for each kind of series; going on from a frame with tick; iterating; refusals."""
import subprocess

import numpy as np
import pytest

import galaxy
from conftest import read_snapshot, same_bits

SERIES = [
    ("made", ["--stars", "40", "--seed", "7"], 230, 50),
    ("opened", ["--open", "start.txt", "--gravity", "3"], 180, 40),
    ("culled", ["--stars", "30", "--spread", "100", "--gravity", "50", "--seed", "2"], 300, 60),
    ("not-culled", ["--stars", "30", "--spread", "100", "--gravity", "50", "--seed", "2", "--no-cull"], 300, 60),
]


def hand_written_snapshot():
    return "".join(f"{i * 7 - 40}.0/{i % 5}.50/0/0.010/-0.0/ /\r\n" for i in range(14))


@pytest.mark.parametrize("name,galaxy_options,frames,every", SERIES, ids=[s[0] for s in SERIES])
def test_a_frame_is_the_runs_frame(batch, tmp_path, name, galaxy_options, frames, every):
    (tmp_path / "start.txt").write_bytes(hand_written_snapshot().encode())
    batch("--frames", frames, *galaxy_options, "--save", "run.txt", "--save-every", every)
    series = galaxy.Series(tmp_path / "run.txt", threads=2)
    assert series.frames == list(range(every, frames + 1, every))
    assert series.last_frame == frames
    for f in (0, every, every + 1, 2 * every + 13, frames, every - 1):
        batch("--frames", f, *galaxy_options, "--save", "ref.txt")
        session = series.at(f)
        assert session.frame == f
        session.save_state(tmp_path / "replayed.txt")
        assert (tmp_path / "replayed.txt").read_bytes() == (tmp_path / "ref.txt").read_bytes(), f
        positions, velocities = read_snapshot(tmp_path / "ref.txt")
        assert same_bits(session.positions, positions)


def test_a_resumed_and_a_sweeps_run(batch, program, tmp_path):
    common = ["--stars", "25", "--seed", "11"]
    batch("--frames", 70, *common, "--save", "run.txt", "--save-every", 30)
    batch("--frames", 150, *common, "--save", "run.txt", "--save-every", 30, "--resume")
    # The line galaxy-sweep runs in its run's folder.
    run = tmp_path / "sweep" / "run-1"
    run.mkdir(parents=True)
    subprocess.run([program, "--batch", "--frames", "150", *common, "--save", "snapshot.txt", "--save-every", "30",
                    "--json", "--threads", "1", "--resume"], cwd=run, check=True, capture_output=True)
    batch("--frames", 101, *common, "--save", "ref.txt")
    for name in (tmp_path / "run.txt", run, run / "snapshot-00000060.txt"):
        session = galaxy.Series(name).at(101)
        session.save_state(tmp_path / "replayed.txt")
        assert (tmp_path / "replayed.txt").read_bytes() == (tmp_path / "ref.txt").read_bytes(), name


def test_ticks_and_iteration_go_on_as_the_run(batch, tmp_path):
    options = ["--stars", "30", "--seed", "4"]
    batch("--frames", 60, *options, "--save", "run.txt", "--save-every", 20)
    batch("--frames", 55, *options, "--save", "ref.txt")
    series = galaxy.Series(tmp_path / "run.txt")
    session = series.at(33)
    assert session.tick(22) == 22
    session.save_state(tmp_path / "ticked.txt")
    assert (tmp_path / "ticked.txt").read_bytes() == (tmp_path / "ref.txt").read_bytes()
    assert [s.frame for s in series.range(10, 25, 5)] == [10, 15, 20]
    assert [s.frame for s in series.range(44, 40, -1)] == [44, 43, 42, 41]
    frames = list(series)
    assert [s.frame for s in frames] == list(range(61))
    assert same_bits(frames[55].positions, read_snapshot(tmp_path / "ref.txt")[0])
    assert series.options["--stars"] == "30"


def test_refusals(batch, tmp_path):
    with pytest.raises(galaxy.BadInput, match="is no recorded run"):
        galaxy.Series(tmp_path / "nothing.txt")
    batch("--frames", 40, "--stars", "10", "--seed", "1", "--save", "run.txt", "--save-every", 20)
    series = galaxy.Series(tmp_path / "run.txt")
    with pytest.raises(galaxy.BadInput, match="Frame 41 is not in the run, which holds frames 0 to 40."):
        series.at(41)
    with pytest.raises(galaxy.BadInput):
        series.at(-1)
    with pytest.raises(galaxy.BadInput, match="step must not be 0"):
        series.range(0, 10, 0)
    (tmp_path / "run.txt.state").write_text("not a state file")
    with pytest.raises(galaxy.BadInput, match="cannot be read"):
        galaxy.Series(tmp_path / "run.txt")
