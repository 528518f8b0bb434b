#!/usr/bin/python3
"""galaxy-sweep through GNU parallel on this machine's cores: every run's snapshot is the one
the same galaxy --batch command gives by hand, the same sweep again changes nothing, and an
interrupted sweep is carried on by repeating it."""
import os
import shutil
import signal
import subprocess
import time
import unittest

import sweeptest
from sweeptest import Folder, by_hand, read_bytes, summary_rows, sweep, text, tree, write

PLAN = ("name,frames,stars,seed,gravity,spread,no-cull,stats,open\n"
        "seed-1,60,40,1,,,,,\n"
        "strong,60,40,2,4,300,yes,figures.csv,\n"
        ",45,25,3,0.5,,,,\n"
        "disc,30,,,2,,,figures.csv,disc.txt\n")
# The same runs as typed by hand.
BY_HAND = {
    "seed-1": ["--frames", "60", "--stars", "40", "--seed", "1"],
    "strong": ["--frames", "60", "--stars", "40", "--seed", "2", "--gravity", "4", "--spread", "300",
               "--no-cull", "--stats", "figures.csv"],
    "run-3": ["--frames", "45", "--stars", "25", "--seed", "3", "--gravity", "0.5"],
    "disc": ["--frames", "30", "--gravity", "2", "--stats", "figures.csv", "--open", "DISC"],
}


def without_clock(figures):
    """The figures CSV without its clock columns, hours and seconds, which follow the time of
    day and the wall clock."""
    lines = [line.split(",") for line in figures.splitlines()]
    clock = [lines[0].index("hours"), lines[0].index("seconds")]
    return [[c for i, c in enumerate(cells) if i not in clock] for cells in lines]


class LocalSweep(Folder):
    def setUp(self):
        super().setUp()
        shutil.copy(os.path.join(sweeptest.SOURCE, "examples", "disc.txt"), self.path("disc.txt"))
        write(self.path("plan.csv"), PLAN)

    def test_runs_match_the_runs_by_hand_and_again_change_nothing(self):
        out = self.path("out")
        started = time.monotonic()
        r = sweep("plan.csv", "--out", "out", "--jobs", "2", "--threads", "2", cwd=self.dir)
        print(f"local sweep of 4 runs: {time.monotonic() - started:.2f} s")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("4 runs: 4 complete", r.stdout)
        rows = summary_rows(out)
        self.assertEqual([row["name"] for row in rows], list(BY_HAND))
        for row in rows:
            name = row["name"]
            with self.subTest(name):
                options = [self.path("disc.txt") if o == "DISC" else o for o in BY_HAND[name]]
                hand = by_hand(self.path("hand", name), options)
                self.assertEqual(read_bytes(os.path.join(out, name, "snapshot.txt")), hand)
                if "--stats" in options:
                    self.assertEqual(without_clock(text(os.path.join(out, name, "figures.csv"))),
                                     without_clock(text(self.path("hand", name, "figures.csv"))))
                self.assertEqual(row["status"], "complete")
                self.assertEqual(row["exit_status"], "0")
                self.assertEqual(row["frames_done"], options[1])
                self.assertEqual(row["stars_left"], str(hand.count(b"/") // 6))
        jobs = text(os.path.join(out, "joblog")).splitlines()
        self.assertEqual(len(jobs), 4)
        self.assertTrue(all(line.split("\t")[6] == "0" for line in jobs), jobs)

        # The same sweep again: nothing run, nothing written.
        before = tree(out)
        r = sweep("plan.csv", "--out", "out", "--jobs", "2", "--threads", "2", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("4 runs: 4 complete", r.stdout)
        self.assertEqual(tree(out), before)

        # A row added to the plan: that run alone is made.
        write(self.path("plan.csv"), PLAN + "late,20,10,9,,,,,\n")
        r = sweep("plan.csv", "--out", "out", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        after = tree(out)
        for path, seen in before.items():
            if path not in ("joblog", "plan.csv", "summary.csv", ".sweep.lock"):
                self.assertEqual(after[path], seen, path)
        self.assertEqual(len(text(os.path.join(out, "joblog")).splitlines()), 5)
        self.assertEqual(read_bytes(os.path.join(out, "late", "snapshot.txt")),
                         by_hand(self.path("hand", "late"),
                                 ["--frames", "20", "--stars", "10", "--seed", "9"]))
        self.assertEqual([row["name"] for row in summary_rows(out)], list(BY_HAND) + ["late"])

    def test_an_interrupted_sweep_is_carried_on_by_repeating_it(self):
        plan = "name,frames,stars,seed,save-every\n" + "".join(
            f"long-{i},400,1200,{i},20\n" for i in (1, 2, 3))
        write(self.path("long.csv"), plan)
        out = self.path("out")
        command = [sweeptest.SWEEP, "long.csv", "--out", "out", "--jobs", "3",
                   "--galaxy", sweeptest.PROGRAM]
        run = subprocess.Popen(command, cwd=self.dir, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: run.poll() is None and run.kill())
        # Stopped once every run has a checkpoint and none is complete.
        first = [os.path.join(out, f"long-{i}", "snapshot-00000020.txt") for i in (1, 2, 3)]
        sweeptest.wait_for(lambda: all(os.path.exists(p) for p in first), 60,
                           step=0.05, what="a checkpoint of every run")
        run.send_signal(signal.SIGINT)
        stdout, stderr = run.communicate(timeout=90)
        self.assertEqual(run.returncode, 130, stderr)
        self.assertIn("run the same command again to carry on", stderr)
        rows = summary_rows(out)
        self.assertEqual([row["status"] for row in rows], ["interrupted"] * 3, stdout)
        self.assertEqual([row["exit_status"] for row in rows], ["143"] * 3)
        # Nothing the sweep started is left running in its folder.
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                self.assertFalse(os.readlink(f"/proc/{pid}/cwd").startswith(out), pid)
            except OSError:
                pass
        if not sweeptest.has_resume():
            self.skipTest(sweeptest.NO_RESUME)

        r = subprocess.run(command, cwd=self.dir, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([row["status"] for row in summary_rows(out)], ["complete"] * 3)
        for i in (1, 2, 3):
            name = f"long-{i}"
            with self.subTest(name):
                hand = self.path("hand", name)
                os.makedirs(hand)
                h = subprocess.run([sweeptest.GALAXY, "--batch", "--frames", "400", "--stars", "1200",
                                    "--seed", str(i), "--save", "snapshot.txt", "--save-every", "20",
                                    "--quiet"], cwd=hand, capture_output=True, text=True)
                self.assertEqual(h.returncode, 0, h.stderr)
                for f in sorted(os.listdir(hand)):
                    if f.startswith("snapshot") and f.endswith(".txt"):
                        self.assertEqual(read_bytes(os.path.join(out, name, f)),
                                         read_bytes(os.path.join(hand, f)), f)

    def test_a_plan_naming_hdf5_snapshots_gets_them(self):
        write(self.path("hdf5.csv"), "name,frames,stars,seed,save,save-every\n"
                                     "h5-rows,30,40,4,snapshot.hdf5,10\ntext-rows,30,40,4,,10\n")
        out = self.path("out")
        r = sweep("hdf5.csv", "--out", "out", "--jobs", "2", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = {row["name"]: row for row in summary_rows(out)}
        self.assertEqual(rows["h5-rows"]["files"], "h5-rows/snapshot.hdf5")
        self.assertEqual(rows["text-rows"]["files"], "text-rows/snapshot.txt")
        self.assertIn("--save snapshot.hdf5", text(os.path.join(out, "h5-rows", "command")))
        signature = b"\x89HDF\r\n\x1a\n"
        for frame in ("-00000010", "-00000020", "-00000030", ""):
            with self.subTest(frame):
                # The same run as text, opened from the HDF5 file and saved as text again.
                back = self.path(f"back{frame}.txt")
                h5 = os.path.join(out, "h5-rows", f"snapshot{frame}.hdf5")
                self.assertEqual(read_bytes(h5)[:8], signature)
                done = subprocess.run([sweeptest.GALAXY, "--batch", "--open", h5, "--frames", "0",
                                       "--save", back, "--quiet"], capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(read_bytes(back),
                                 read_bytes(os.path.join(out, "text-rows", f"snapshot{frame}.txt")))


if __name__ == "__main__":
    sweeptest.main()
