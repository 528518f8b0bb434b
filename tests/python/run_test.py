"""galaxy.run against `galaxy --batch` with the same options: the same files byte for byte, the
same summary, a resumed run, Ctrl-C after a frame, and the refusals."""
import errno
import json
import os
import pathlib
import signal
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import galaxy
from conftest import SOURCE

# What depends on the clock or the machine: the wall clock's seconds and the figures' hours and
# seconds columns (the hours come from the time of day of a galaxy made without --open).
CLOCKED = {"seconds", "frames_per_second"}

RUNS = {
    "kept": dict(frames=12, stars=40, seed=3, save="s.txt", save_every=5, log="l.txt", log_every=2.5,
                 stats="f.csv", stats_every=2),
    "uncull": dict(frames=8, stars=30, seed=9, gravity=40.0, spread=30.0, no_cull=True, save="s.txt",
                   threads=1, kernel="scalar"),
    "opened": dict(frames=6, open=str(SOURCE / "examples" / "pair.txt"), hours=2.5, save="s.txt",
                   save_every=2, log="l.txt", log_every=1),
    "pictures": dict(frames=4, stars=25, seed=1, picture="p.png", pictures_every=2, picture_size=64,
                     view="perspective", save="s.txt"),
    "video": dict(frames=5, stars=20, seed=2, video="v.mkv", picture_size=32),
}


def options(kw):
    """The command line of the keywords."""
    args = []
    for key, value in kw.items():
        name = "--" + key.replace("_", "-")
        if value is True:
            args.append(name)
        else:
            args += [name, str(value)]
    return args


def files(folder):
    return {p.name: p.read_bytes() for p in sorted(pathlib.Path(folder).iterdir()) if p.is_file()}


def without_clocks(name, data, folder=None):
    """A figures CSV without its hours and seconds columns; the state file without the seconds a
    checkpoint was taken at, its absolute names without the run's folder; every other file as it
    is."""
    if name.endswith(".csv"):
        rows = data.decode().split("\r\n")
        return [",".join(c for i, c in enumerate(r.split(",")) if i not in (2, 11)) for r in rows]
    if name.endswith(".state"):
        text = data.decode().replace(str(folder), "FOLDER") if folder else data.decode()
        return [l for l in text.splitlines() if "seconds" not in l]
    return data


def frames_of(video):
    """A video's pictures, decoded: the container's own ids and times differ from file to file."""
    done = subprocess.run(["ffmpeg", "-v", "error", "-i", str(video), "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                          capture_output=True, check=True)
    return done.stdout


def summary(report):
    report = {k: v for k, v in report.items() if k not in CLOCKED and k != "figures"}
    return report


def run_batch(program, folder, kw, *more):
    folder.mkdir(exist_ok=True)
    done = subprocess.run([program, "--batch", "--json", *options(kw), *more], cwd=folder,
                          capture_output=True, text=True)
    return done.returncode, json.loads(done.stdout), done.stderr


def run_module(folder, **kw):
    folder.mkdir(exist_ok=True)
    here = os.getcwd()
    os.chdir(folder)
    try:
        return galaxy.run(**kw)
    finally:
        os.chdir(here)


@pytest.mark.parametrize("name", RUNS)
def test_a_run_writes_the_files_batch_mode_writes(name, program, tmp_path):
    kw = RUNS[name]
    status, printed, said = run_batch(program, tmp_path / "batch", kw)
    assert status == 0, said
    got = run_module(tmp_path / "module", **kw)
    assert summary(got) == summary(printed)
    batch_files, module_files = files(tmp_path / "batch"), files(tmp_path / "module")
    assert sorted(module_files) == sorted(batch_files)
    for file, data in batch_files.items():
        if file.endswith(".mkv"):
            pictures = frames_of(tmp_path / "batch" / file)
            assert len(pictures) == 5 * 32 * 32
            assert frames_of(tmp_path / "module" / file) == pictures
            continue
        assert without_clocks(file, module_files[file], tmp_path / "module") == \
            without_clocks(file, data, tmp_path / "batch"), file


def test_a_resumed_run_carries_on_a_batch_run_and_ends_as_the_whole_one(program, tmp_path):
    kw = dict(RUNS["kept"], frames=20)
    status, _, said = run_batch(program, tmp_path / "whole", kw)
    assert status == 0, said
    # Half of it in batch mode, carried on by the module; then the other way round.
    for first, then in (("batch", "module"), ("module", "batch")):
        folder = tmp_path / f"{first}-{then}"
        if first == "batch":
            assert run_batch(program, folder, dict(kw, frames=10))[0] == 0
            got = run_module(folder, **kw, resume=True)
        else:
            run_module(folder, **dict(kw, frames=10))
            status, got, said = run_batch(program, folder, kw, "--resume")
            assert status == 0, said
        assert got["first_frame"] == 10 and got["frames"] == 20
        whole, carried = files(tmp_path / "whole"), files(folder)
        for file in ("s.txt", "l.txt", "s-00000020.txt"):
            assert carried[file] == whole[file], (first, file)
        assert without_clocks("f.csv", carried["f.csv"]) == without_clocks("f.csv", whole["f.csv"])
    # A run complete already is told so and left as it is.
    again = run_module(tmp_path / "batch-module", **kw, resume=True)
    assert again["notes"][-1].startswith("the run is complete already")


def test_figures_come_as_arrays_of_the_csv(tmp_path):
    got = run_module(tmp_path, frames=6, stars=10, seed=5, stats="f.csv", figures=True)
    figures = got["figures"]
    assert list(figures)[:3] == ["frame", "stars", "hours"]
    assert np.array_equal(figures["frame"], np.arange(7.0))
    text = (tmp_path / "f.csv").read_text().splitlines()
    assert [float(r.split(",")[9]) for r in text[1:]] == list(figures["kinetic"])


def test_a_session_handed_in_holds_the_run_afterwards(tmp_path):
    s = galaxy.Session()
    got = run_module(tmp_path, frames=7, stars=15, seed=8, session=s, save="s.txt")
    assert s.frame == 7 and s.star_count == got["stars"]
    s.save_state(tmp_path / "again.txt")
    assert (tmp_path / "again.txt").read_bytes() == (tmp_path / "s.txt").read_bytes()


def test_ctrl_c_stops_after_a_frame_and_resume_finishes_the_run(program, tmp_path):
    kw = dict(frames=400, stars=1500, seed=4, save="s.txt", save_every=100, threads=1)
    script = textwrap.dedent(f"""
        import json, os, signal, threading, galaxy
        threading.Timer(1.0, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        try:
            galaxy.run(**{kw!r})
        except KeyboardInterrupt as stopped:
            print(json.dumps(stopped.report))
        """)
    folder = tmp_path / "stopped"
    folder.mkdir()
    done = subprocess.run([sys.executable, "-c", script], cwd=folder, capture_output=True, text=True,
                          env=dict(os.environ), timeout=300)
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout)
    assert report["status"] == "interrupted" and report["signal"] == "SIGINT"
    assert report["exit_status"] == 130
    stopped_at = report["frames"]
    assert 0 < stopped_at < 400, report
    assert (folder / f"s-{stopped_at:08d}.txt").exists()
    status, carried, said = run_batch(program, folder, kw, "--resume")
    assert status == 0, said
    assert carried["first_frame"] == stopped_at
    status, _, said = run_batch(program, tmp_path / "whole", kw)
    assert (folder / "s.txt").read_bytes() == (tmp_path / "whole" / "s.txt").read_bytes()


def test_refusals_are_the_modules_exceptions(program, tmp_path):
    (tmp_path / "taken-00000002.txt").write_text("a run of its own\n")
    with pytest.raises(TypeError):
        galaxy.run(stars=3)  # no frames
    with pytest.raises(TypeError):
        galaxy.run(frames=3, quiet=True)
    with pytest.raises(TypeError):
        galaxy.run(frames=3, colour="red")
    # A replay's own options are Series', not run()'s, and its docstring does not offer them.
    for kw in (dict(replay="run.txt"), dict(at=3), dict(cache_mb=1)):
        with pytest.raises(TypeError):
            galaxy.run(frames=3, **kw)
    keywords = [line.split()[0] for line in galaxy.run.__doc__.splitlines() if line and not line[0].isspace()]
    assert "frames" in keywords and not {"replay", "at", "from", "to", "cache_mb"} & set(keywords), keywords
    for kw in (dict(frames=-1), dict(frames=2, stars=10001), dict(frames=2, gravity=float("nan")),
               dict(frames=2, threads=257), dict(frames=2, view="side", picture="p.png"),
               dict(frames=2, save_every=2), dict(frames=2, open="x.txt", stars=3),
               dict(frames=2, resume=True), dict(frames=2, picture_size=8),
               dict(frames=2, no_cull=1), dict(frames=2, seed=2**64),
               dict(frames=4, save=str(tmp_path / "taken.txt"), save_every=2)):
        with pytest.raises(galaxy.BadInput):
            galaxy.run(**kw)
    with pytest.raises(FileNotFoundError) as missing:
        galaxy.run(frames=2, save=str(tmp_path / "no" / "s.txt"))
    assert missing.value.errno == errno.ENOENT
    with pytest.raises(IsADirectoryError):
        galaxy.run(frames=2, log=str(tmp_path))
    assert sorted(p.name for p in tmp_path.iterdir()) == ["taken-00000002.txt"]
    assert (tmp_path / "taken-00000002.txt").read_text() == "a run of its own\n"
    # threads=0 is every core, in batch mode as in the module.
    every_core = run_batch(program, tmp_path / "cores", dict(frames=1, stars=2, seed=1, threads=0))[1]
    assert galaxy.run(frames=1, stars=2, seed=1, threads=0)["parameters"]["threads"] == \
        every_core["parameters"]["threads"] == galaxy.run(frames=1, stars=2, seed=1)["parameters"]["threads"]
