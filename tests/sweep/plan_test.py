#!/usr/bin/python3
"""galaxy-sweep without an engine: plans refused whole with the row and column named before
anything runs, the Slurm array as written, and the summary's row for every state a run can be
left in."""
import csv
import fcntl
import os
import shutil
import stat
import subprocess

import sweeptest
from sweeptest import Folder, sweep, text, write


class Refusals(Folder):
    # (what, plan text or bytes, extra arguments, what stderr says)
    CASES = [
        ("not CSV", 'frames,stars\n"5,3\n', [], "is not CSV"),
        ("binary", b"\x00\x01\x02frames\n", [], "is not CSV text"),
        ("not UTF-8", b"frames,stars\n5,\xff\n", [], "not UTF-8"),
        ("empty", "", [], "is empty"),
        ("a header only", "frames,stars\n", [], "has a header but no rows"),
        ("an unknown option", "frames,bogus\n5,1\n", [], "header, column bogus: galaxy --batch has no option --bogus"),
        ("an option with dashes", "--frames\n5\n", [], "header, column --frames: write option names without"),
        ("the sweep's own option", "frames,json\n5,yes\n", [], "header, column json: galaxy-sweep gives it"),
        ("a replay's option", "frames,at\n5,3\n", [], "header, column at: --at replays a recorded run and makes none"),
        ("a snapshot the sweep does not keep", "frames,save\n5,x.txt\n", [],
         'row 1 "run-1", column save: "x.txt" is not one of snapshot.txt, snapshot.hdf5, snapshot.h5'),
        ("threads", "frames,threads\n5,2\n", [], "header, column threads"),
        ("a column twice", "frames,stars,stars\n5,3,3\n", [], "header, column stars: given twice"),
        ("no frames", "stars\n5\n", [], "has no frames column"),
        ("a cell too many", "frames,stars\n5,3\n5,3,4\n", [], "row 2 (line 3): 3 cells, and the header has 2"),
        ("a refused value", "frames,stars\n5,10\n5,abc\n", [], 'row 2 "run-2", column stars: --stars "abc" is not a number.'),
        ("a refused seed", "name,frames,seed\nfirst,5,-4\n", [], 'row 1 "first", column seed: --seed "-4" is not a whole number'),
        ("too many stars", "frames,stars\n5,20000\n", [], 'row 1 "run-1", column stars: --stars "20000" is more stars'),
        ("refused frames", "frames\n5\nlots\n", [], 'row 2 "run-2", column frames: --frames "lots"'),
        ("a missing snapshot", "frames,open\n5,missing.txt\n", [], 'row 1 "run-1", column open: Cannot find file'),
        ("a damaged snapshot", "frames,open\n5,bad.txt\n", [], 'row 1 "run-1", column open: Cannot load'),
        ("a snapshot and stars", "frames,open,stars\n5,good.txt,3\n", [], 'row 1 "run-1", column stars: --stars cannot be used with --open'),
        ("no checkpoints", "frames,save-every\n5,0\n", [], 'row 1 "run-1", column save-every: --save-every "0"'),
        ("a bad kernel", "frames,kernel\n5,fastest\n", [], 'column kernel: --kernel "fastest" is not one of'),
        ("a picture not PNG", "frames,picture\n5,p.jpg\n", [], 'column picture: --picture "p.jpg" is not a name ending in .png.'),
        ("a name above DIR", "name,frames\n../x,5\n", [], 'row 1, column name: "../x" is not a folder name inside DIR'),
        ("an absolute name", "name,frames\nok,5\n/abs,5\n", [], 'row 2, column name: "/abs" is not a folder name inside DIR'),
        ("a hidden name", "name,frames\n.x,5\n", [], 'column name: ".x" is not a folder name'),
        ("a name the sweep keeps", "name,frames\nsummary.csv,5\n", [], 'column name: "summary.csv" is a name galaxy-sweep keeps'),
        ("two rows, one name", "name,frames\na,5\nb,5\na,6\n", [], 'row 3 "a", column name: row 1 has this name too'),
        ("a default name taken", "name,frames\nrun-2,5\n,5\n", [], 'row 2 "run-2", column name: row 1 has this name too'),
        ("a file outside the run", "frames,stats\n5,../s.csv\n", [], 'row 1 "run-1", column stats: "../s.csv" names a file inside'),
        ("a file the sweep keeps", "frames,log\n5,summary.json\n", [], 'column log: "summary.json" is a name galaxy-sweep keeps'),
        ("no --out", "frames\n5\n", ["--no-out"], "--out DIR is required"),
        ("no runs at once", "frames\n5\n", ["--jobs", "0"], '--jobs "0" is not a whole number of at least 1.'),
        ("threads on Slurm", "frames\n5\n", ["--slurm", "--threads", "2"], "--threads is for GNU parallel, not --slurm (threads are --cpus-per-task there)"),
        ("Slurm's options without it", "frames\n5\n", ["--time", "5"], "--time needs --slurm."),
        ("hosts twice", "frames\n5\n", ["--sshlogin", "a", "--hosts", "f"], "--sshlogin and --hosts cannot be used together"),
        ("an unknown option", "frames\n5\n", ["--fast"], "unknown option --fast"),
        ("a Slurm folder with a blank", "frames\n5\n", ["--slurm", "--dry-run", "--out", "my out"],
         "Slurm's directives cannot name a folder with blanks"),
        # The run's own files and the files it writes while it runs.
        ("the run's lock", "frames,stats\n5,.run.lock\n", [], 'column stats: ".run.lock" is a name galaxy-sweep keeps'),
        ("a hidden name", "frames,log\n5,.l.txt\n", [], 'column log: ".l.txt" is a hidden name'),
        ("the run's checkpoint", "frames,stats\n5,snapshot-00000010.txt\n", [],
         'column stats: "snapshot-00000010.txt" is a name galaxy-sweep keeps'),
        ("the run's state file", "frames,picture\n5,snapshot.txt.state\n", [],
         'column picture: "snapshot.txt.state" is a name galaxy-sweep keeps'),
        ("the run's series lock", "frames,log\n5,snapshot.txt.lock\n", [],
         'column log: "snapshot.txt.lock" is a name galaxy-sweep keeps'),
        # A pipe to open would hold galaxy's check for ever.
        ("a FIFO to open", "frames,open\n5,fifo\n", [], 'row 1 "run-1", column open: "fifo" is a FIFO (named pipe), not a snapshot file'),
        # Values that would carry a line or a command into the joblog, a shell or the script.
        ("--out with a line end", "frames\n5\n", ["--out", "o\nut"], '--out "o\\nut": a folder name with a line end'),
        ("a host with a ;", "frames\n5\n", ["--sshlogin", "127.0.0.1;x"], '"127.0.0.1;x" is not a host'),
        ("an ssh command", "frames\n5\n", ["--sshlogin", "a,ssh -p 22 b"], '"ssh -p 22 b" is not a host'),
        ("a partition with a line end", "frames\n5\n", ["--slurm", "--dry-run", "--partition", "short\n#SBATCH --mem=1"],
         '--partition "short\\n#SBATCH --mem=1" is not a Slurm partition name'),
        ("a partition with a blank", "frames\n5\n", ["--slurm", "--dry-run", "--partition", "a b"], "is not a Slurm partition name"),
        ("a time limit not Slurm's", "frames\n5\n", ["--slurm", "--dry-run", "--time", "1:00 --mem=1"],
         '--time "1:00 --mem=1" is not a Slurm time limit'),
        ("a time limit with a line end", "frames\n5\n", ["--slurm", "--dry-run", "--time", "5\n"], "is not a Slurm time limit"),
    ]

    def test_each_is_refused_naming_the_place_and_nothing_runs(self):
        write(self.path("good.txt"), "1/2/3/4/5/6/\r\n")
        write(self.path("bad.txt"), "1/2/x/4/5/6/")
        os.mkfifo(self.path("fifo"))
        for what, plan, extra, says in self.CASES:
            with self.subTest(what):
                with open(self.path("plan.csv"), "wb") as f:
                    f.write(plan.encode() if isinstance(plan, str) else plan)
                out = ["--out", self.path("out")]
                if extra[:1] == ["--no-out"] or "--out" in extra:
                    out, extra = [], [e for e in extra if e != "--no-out"]
                r = sweep(self.path("plan.csv"), *out, *extra, cwd=self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(says, r.stderr)
                self.assertTrue(r.stderr.startswith("galaxy-sweep: "), r.stderr)
                self.assertIn("Run galaxy-sweep --help for the options.", r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertFalse(os.path.exists(self.path("out")), "the sweep's folder was made")
                self.assertEqual(sorted(os.listdir(self.dir)), ["bad.txt", "fifo", "good.txt", "plan.csv"])

    def test_a_folder_that_is_a_file_and_missing_engines(self):
        write(self.path("plan.csv"), "frames,stars,seed\n5,3,1\n")
        write(self.path("out"), "a file\n")
        r = sweep(self.path("plan.csv"), "--out", self.path("out"))
        self.assertEqual(r.returncode, 2)
        self.assertIn('--out "%s": it is a file, not a folder.' % self.path("out"), r.stderr)
        self.assertEqual(text(self.path("out")), "a file\n")
        # A PATH without GNU parallel or Slurm: each refused with the package that brings it.
        os.mkdir(self.path("bin"))
        env = dict(os.environ, PATH=self.path("bin"))
        for extra, says in ([], "GNU parallel is not installed: apt-get install parallel"), \
                           (["--slurm"], "Slurm's sbatch is not installed: apt-get install slurm-client"):
            r = sweep(self.path("plan.csv"), "--out", self.path("new"), *extra, env=env)
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn(says, r.stderr)
            self.assertFalse(os.path.exists(self.path("new")))
        # moreutils' parallel, which Debian may install under the same name, is not GNU's.
        write(self.path("bin", "parallel"), "#!/bin/sh\necho 'parallel [OPTIONS] command -- arguments'\n")
        os.chmod(self.path("bin", "parallel"), 0o755)
        r = sweep(self.path("plan.csv"), "--out", self.path("new"), env=env)
        self.assertIn("GNU parallel is not installed", r.stderr)

    def test_a_folder_of_another_command_is_never_carried_on(self):
        write(self.path("plan.csv"), "name,frames,stars,seed\na,5,3,1\n")
        r = sweep(self.path("plan.csv"), "--out", self.path("out"), "--slurm", "--dry-run")
        self.assertEqual(r.returncode, 0, r.stderr)
        write(self.path("plan.csv"), "name,frames,stars,seed\na,5,3,2\n")
        r = sweep(self.path("plan.csv"), "--out", self.path("out"), "--slurm", "--dry-run")
        self.assertEqual(r.returncode, 2)
        self.assertIn('row 1 "a": %s holds a run of another command' % self.path("out", "a"), r.stderr)
        self.assertIn("--seed 1", text(self.path("out", "a", "command")))


class WhichGalaxy(Folder):
    """galaxy-sweep runs the galaxy of its own build or installation, never the one the PATH
    finds first, and says which."""

    def fake_on_path(self):
        os.makedirs(self.path("bin"), exist_ok=True)
        write(self.path("bin", "galaxy"), f"#!/bin/sh\ntouch {self.path('fake-ran')}\nexit 3\n")
        os.chmod(self.path("bin", "galaxy"), 0o755)
        return dict(os.environ, PATH=self.path("bin") + ":" + os.environ["PATH"])

    def test_the_build_trees_sweep_runs_the_builds_galaxy(self):
        write(self.path("plan.csv"), "frames,stars,seed\n5,3,1\n")
        r = subprocess.run([sweeptest.SWEEP, "plan.csv", "--out", "out", "--slurm", "--dry-run"],
                           cwd=self.dir, capture_output=True, text=True, env=self.fake_on_path())
        self.assertFalse(os.path.exists(self.path("fake-ran")), r.stderr)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(f"galaxy-sweep: runs {sweeptest.GALAXY} (this build's).", r.stderr)
        self.assertIn(sweeptest.GALAXY + " --batch", text(self.path("out", "run-1", "command")))

    def test_an_installed_sweep_runs_the_galaxy_beside_it(self):
        os.mkdir(self.path("usr"))
        shutil.copy(sweeptest.SWEEP, self.path("usr", "galaxy-sweep"))
        os.symlink(sweeptest.PROGRAM, self.path("usr", "galaxy"))
        write(self.path("plan.csv"), "frames,stars,seed\n5,3,1\n")
        r = subprocess.run([self.path("usr", "galaxy-sweep"), "plan.csv", "--out", "out", "--slurm",
                            "--dry-run"], cwd=self.dir, capture_output=True, text=True,
                           env=self.fake_on_path())
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse(os.path.exists(self.path("fake-ran")))
        self.assertIn(f"galaxy-sweep: runs {self.path('usr', 'galaxy')} (installed beside galaxy-sweep).",
                      r.stderr)
        # Alone, without a galaxy beside it, it names none rather than take the PATH's.
        os.unlink(self.path("usr", "galaxy"))
        r = subprocess.run([self.path("usr", "galaxy-sweep"), "plan.csv", "--out", "out2", "--slurm",
                            "--dry-run"], cwd=self.dir, capture_output=True, text=True,
                           env=self.fake_on_path())
        self.assertEqual(r.returncode, 2)
        self.assertIn("galaxy is not installed beside galaxy-sweep", r.stderr)
        self.assertFalse(os.path.exists(self.path("fake-ran")))


class OnePlanAtATime(Folder):
    def test_a_sweep_of_another_plan_into_a_folder_being_swept_is_refused(self):
        out = self.path("out")
        write(self.path("a.csv"), "name,frames,stars,seed\na,5,3,1\n")
        write(self.path("b.csv"), "name,frames,stars,seed\nb,5,3,2\n")
        self.assertEqual(sweep(self.path("a.csv"), "--out", out, "--slurm", "--dry-run").returncode, 0)
        before = sweeptest.tree(out)
        # As a sweep of a.csv still running holds the folder.
        lock = open(os.path.join(out, ".sweep.lock"))
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_SH)
        r = sweep(self.path("b.csv"), "--out", out, "--slurm", "--dry-run")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn(f"{out} is being swept by another galaxy-sweep with another plan", r.stderr)
        self.assertEqual(sweeptest.tree(out), before)
        # The same plan again shares the folder: its runs' own locks share the work out.
        r = sweep(self.path("a.csv"), "--out", out, "--slurm", "--dry-run")
        self.assertEqual(r.returncode, 0, r.stderr)
        lock.close()
        # Once the other has ended, another plan may use the folder.
        r = sweep(self.path("b.csv"), "--out", out, "--slurm", "--dry-run")
        self.assertEqual(r.returncode, 0, r.stderr)


class SlurmScript(Folder):
    def test_the_array_as_written_and_only_what_is_not_complete(self):
        # A fake sbatch on the PATH fails the test if --dry-run submits anything.
        os.mkdir(self.path("bin"))
        write(self.path("bin", "sbatch"), f"#!/bin/sh\ntouch {self.path('submitted')}\n")
        os.chmod(self.path("bin", "sbatch"), 0o755)
        env = dict(os.environ, PATH=self.path("bin") + ":" + os.environ["PATH"])
        write(self.path("plan.csv"), "name,frames,stars,seed\na,4,3,1\nb,4,3,2\nc,4,3,3\n")
        out = self.path("out")
        args = [self.path("plan.csv"), "--out", out, "--slurm", "--dry-run", "--partition", "short",
                "--time", "5", "--cpus-per-task", "2"]
        r = sweep(*args, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertFalse(os.path.exists(self.path("submitted")))
        script = text(os.path.join(out, "sweep.sbatch"))
        for directive in ("--array=1-3", "--cpus-per-task=2", "--signal=B:TERM@120", "--requeue",
                          "--partition=short", "--time=5",
                          f"--output={out}/tasks/%a/slurm-%A_%a.out"):
            self.assertIn("#SBATCH " + directive + "\n", script)
        self.assertIn('--threads "$SLURM_CPUS_PER_TASK"', script)
        self.assertEqual(subprocess.run(["bash", "-n", os.path.join(out, "sweep.sbatch")]).returncode, 0)
        for row, name in enumerate("abc", 1):
            self.assertEqual(os.path.realpath(os.path.join(out, "tasks", str(row))),
                             os.path.join(out, name))
            self.assertIn("--threads 2", text(os.path.join(out, name, "command")))
        # Run b as its task would; the array written again holds a and c only.
        r = subprocess.run([sweeptest.SWEEP, "--run", os.path.join(out, "b"), "--threads", "1"],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        r = sweep(*args, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("#SBATCH --array=1,3\n", text(os.path.join(out, "sweep.sbatch")))
        self.assertIn("(2 tasks)", r.stdout)


class Gathering(Folder):
    def test_every_run_has_its_row_whatever_became_of_it(self):
        plan = ("name,frames,stars,seed,no-cull,stats\n"
                "done,6,5,1,yes,figures.csv\nstopped,6,5,2,,\nrefused,6,5,3,,\n"
                "running,6,5,4,no,\nnever,6,5,5,,\nlost,6,5,6,,\n")
        write(self.path("plan.csv"), plan)
        out = self.path("out")
        r = sweep(self.path("plan.csv"), "--out", out, "--slurm", "--dry-run")
        self.assertEqual(r.returncode, 0, r.stderr)
        r = subprocess.run([sweeptest.SWEEP, "--run", os.path.join(out, "done")],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        write(os.path.join(out, "stopped", "exit-status"), "143\n")
        write(os.path.join(out, "refused", "exit-status"), "2\n")
        write(os.path.join(out, "running", "stderr.txt"), "")  # started, not ended
        os.remove(os.path.join(out, "lost", "command"))
        r = sweep("--collect", out)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("6 runs: 1 complete, 1 failed, 1 interrupted, 2 missing, 1 unfinished", r.stdout)
        with open(os.path.join(out, "summary.csv"), newline="") as f:
            written = f.read()
        self.assertTrue(written.endswith("\r\n") and "\n" not in written.replace("\r\n", ""))
        rows = list(csv.reader(written.splitlines()))
        self.assertEqual(rows[0], ["name", "frames", "stars", "seed", "no-cull", "stats", "status",
                                   "frames_done", "stars_left", "seconds", "frames_per_second",
                                   "exit_status", "files"])
        self.assertEqual([r[0] for r in rows[1:]],
                         ["done", "stopped", "refused", "running", "never", "lost"])
        self.assertEqual([r[6] for r in rows[1:]],
                         ["complete", "interrupted", "failed", "unfinished", "missing", "missing"])
        self.assertEqual([r[11] for r in rows[1:]], ["0", "143", "2", "", "", ""])
        done = dict(zip(rows[0], rows[1]))
        snapshot = text(os.path.join(out, "done", "snapshot.txt"))
        self.assertEqual(done["frames_done"], "6")
        self.assertEqual(done["stars_left"], str(snapshot.count("/") // 6))
        self.assertGreater(float(done["seconds"]), 0)
        self.assertEqual(done["files"], "done/snapshot.txt done/figures.csv")
        self.assertEqual(rows[2][7:11], ["", "", "", ""])
        # The flag's cell: yes is on, no and empty are off.
        self.assertIn("--no-cull", text(os.path.join(out, "done", "command")))
        self.assertNotIn("--no-cull", text(os.path.join(out, "running", "command")))
        # Gathering again with nothing changed leaves the file as it was.
        before = os.stat(os.path.join(out, "summary.csv")).st_mtime_ns
        self.assertEqual(sweep("--collect", out).returncode, 1)
        self.assertEqual(os.stat(os.path.join(out, "summary.csv")).st_mtime_ns, before)

    def test_a_run_is_started_once_at_a_time(self):
        write(self.path("plan.csv"), "name,frames,stars,seed\na,6,5,1\n")
        out = self.path("out")
        self.assertEqual(sweep(self.path("plan.csv"), "--out", out, "--slurm", "--dry-run").returncode, 0)
        run = [sweeptest.SWEEP, "--run", os.path.join(out, "a")]
        self.assertEqual(subprocess.run(run, capture_output=True).returncode, 0)
        before = sweeptest.tree(os.path.join(out, "a"))
        with open(os.path.join(out, "a", ".run.lock"), "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)  # as a start still running elsewhere holds it
            r = subprocess.run(run, capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn("is being run by another job", r.stderr)
        self.assertEqual(sweeptest.tree(os.path.join(out, "a")), before)

    def test_collect_refuses_a_folder_without_a_sweep(self):
        r = sweep("--collect", self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn("holds no sweep (no plan.csv)", r.stderr)


if __name__ == "__main__":
    sweeptest.main()
