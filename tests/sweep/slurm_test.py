#!/usr/bin/python3
"""galaxy-sweep on Slurm: a one-node cluster of the test's own, without systemd (munged, then
slurmctld and slurmd started here with a slurm.conf, keys, state, spool, pid and log files in
a temporary folder and ports of their own on 127.0.0.1), a three-task array, and a task whose
run outlasts its time limit: Slurm signals it, it is requeued, and it carries on with --resume
to the snapshot the run by hand gives. Everything started is stopped, also when a test fails."""
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import sweeptest
from sweeptest import by_hand, read_bytes, summary_rows, sweep, text, write

DAEMONS = ("munged", "slurmctld", "slurmd", "sbatch", "scontrol")


class Cluster(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [d for d in DAEMONS if not shutil.which(d) and not os.path.exists("/usr/sbin/" + d)]
        if missing:
            raise AssertionError(f"{', '.join(missing)} missing: apt-get install slurm-wlm munge")
        if os.geteuid() != 0:
            raise unittest.SkipTest("a Slurm cluster of the test's own runs its daemons as root")
        cls.dir = tempfile.mkdtemp(prefix="galaxy-sweep-slurm-")
        os.chmod(cls.dir, 0o755)
        cls.addClassCleanup(shutil.rmtree, cls.dir, ignore_errors=True)
        cls.daemons = []
        cls.addClassCleanup(cls.stop)
        d = cls.dir
        for sub in ("state", "spool"):
            os.mkdir(os.path.join(d, sub))
        with open(os.path.join(d, "munge.key"), "wb") as f:
            f.write(os.urandom(1024))
        os.chmod(os.path.join(d, "munge.key"), 0o400)
        cls.start("munged", ["munged", "-F", "--force", f"--socket={d}/munge.sock",
                             f"--key-file={d}/munge.key", f"--pid-file={d}/munged.pid",
                             f"--seed-file={d}/munged.seed", f"--log-file={d}/munged.log"])
        sweeptest.wait_for(lambda: os.path.exists(f"{d}/munge.sock"), 10, 0.1, "munged's socket")
        cpus = min(4, os.cpu_count() or 1)
        write(os.path.join(d, "slurm.conf"), f"""\
ClusterName=galaxysweep
SlurmctldHost=localhost
SlurmctldPort={sweeptest.free_port()}
SlurmdPort={sweeptest.free_port()}
SlurmUser=root
AuthType=auth/munge
# A requeued task waits as long as a credential lives before it starts again: 10 s, not 2 min.
AuthInfo=socket={d}/munge.sock,cred_expire=10
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerParameters=sched_interval=2
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
MpiDefault=none
ReturnToService=2
# Listen on 127.0.0.1 only (SlurmctldHost and NodeAddr), not on every address of the machine.
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
KillWait=5
StateSaveLocation={d}/state
SlurmdSpoolDir={d}/spool
SlurmctldPidFile={d}/slurmctld.pid
SlurmdPidFile={d}/slurmd.pid
SlurmctldLogFile={d}/slurmctld.log
SlurmdLogFile={d}/slurmd.log
NodeName=localhost NodeAddr=127.0.0.1 CPUs={cpus} State=UNKNOWN
PartitionName=galaxy Nodes=localhost Default=YES MaxTime=INFINITE State=UP
""")
        cls.env = dict(os.environ, SLURM_CONF=os.path.join(d, "slurm.conf"))
        conf = os.path.join(d, "slurm.conf")
        cls.start("slurmctld", ["slurmctld", "-D", "-i", "-f", conf])
        cls.start("slurmd", ["slurmd", "-D", "-N", "localhost", "-f", conf])

        def idle():
            for name, p in cls.daemons:
                if p.poll() is not None:
                    raise AssertionError(f"{name} ended: " + text(os.path.join(d, name + ".out")))
            r = subprocess.run(["sinfo", "-h", "-o", "%T"], env=cls.env, capture_output=True, text=True)
            return r.stdout.strip() == "idle"
        sweeptest.wait_for(idle, 30, 0.5, "the test cluster's node")

    @classmethod
    def start(cls, name, argv):
        log = open(os.path.join(cls.dir, name + ".out"), "w")
        cls.daemons.append((name, subprocess.Popen(argv, stdout=log, stderr=log)))
        log.close()

    @classmethod
    def stop(cls):
        if any(name == "slurmctld" for name, _ in cls.daemons):
            subprocess.run(["scancel", "--user", str(os.getuid())], env=cls.env,
                           capture_output=True, timeout=30)
            try:
                sweeptest.wait_for(lambda: cls.squeue() == "", 20, 0.5, "the jobs' end")
            except AssertionError:
                pass
        # The tasks' own processes (slurmstepd and what it started) know the cluster by its
        # slurm.conf; any that outlived the cancel are ended too.
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if f"SLURM_CONF={cls.env['SLURM_CONF']}".encode() in f.read().split(b"\0"):
                        os.kill(int(pid), signal.SIGKILL)
            except (OSError, AttributeError, KeyError):
                pass
        for name, p in reversed(cls.daemons):
            p.terminate()
            try:
                p.wait(timeout=15)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    @classmethod
    def squeue(cls, job=None):
        argv = ["squeue", "-h", "-o", "%i %T"] + (["-j", job] if job else [])
        r = subprocess.run(argv, env=cls.env, capture_output=True, text=True, timeout=30)
        return r.stdout.strip()

    def submit(self, plan, *options):
        out = os.path.join(self.work, "out")
        write(os.path.join(self.work, "plan.csv"), plan)
        r = sweep(os.path.join(self.work, "plan.csv"), "--out", out, "--slurm", *options,
                  env=self.env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("submitted", r.stdout)
        return out, r.stdout.split("job ")[1].split(",")[0]

    def wait_job(self, job, timeout):
        def done():
            # A job is gone from squeue once it ended for good; a requeued task is pending.
            return self.squeue(job) == ""
        try:
            sweeptest.wait_for(done, timeout, 1, f"job {job}")
        except AssertionError:
            raise AssertionError(f"job {job} still there after {timeout} s: {self.squeue(job)}; "
                                 + text(os.path.join(self.dir, "slurmctld.log"))[-3000:])

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="sweep-", dir=self.dir)

    def test_a_three_task_array_gives_the_runs_by_hand(self):
        started = time.monotonic()
        plan = "name,frames,stars,seed,gravity\n" + "".join(
            f"task-{i},40,30,{i},{i}\n" for i in (1, 2, 3))
        out, job = self.submit(plan, "--time", "2", "--cpus-per-task", "1")
        self.wait_job(job, 90)
        print(f"three-task array: {time.monotonic() - started:.1f} s")
        # The tasks gathered what they left, the last one to end after all the others.
        rows = summary_rows(out)
        self.assertEqual([row["status"] for row in rows], ["complete"] * 3,
                         [text(os.path.join(out, r["name"], "stderr.txt")) for r in rows])
        for i, row in enumerate(rows, 1):
            with self.subTest(row["name"]):
                hand = by_hand(os.path.join(self.work, "hand", str(i)),
                               ["--frames", "40", "--stars", "30", "--seed", str(i), "--gravity", str(i)])
                self.assertEqual(read_bytes(os.path.join(out, row["name"], "snapshot.txt")), hand)
                outputs = [f for f in os.listdir(os.path.join(out, row["name"])) if f.startswith("slurm-")]
                self.assertEqual(outputs, [f"slurm-{job}_{i}.out"])

    def test_a_task_past_its_time_limit_is_requeued_and_carries_on(self):
        if not sweeptest.has_resume():
            self.skipTest(sweeptest.NO_RESUME)
        started = time.monotonic()
        # The signal comes 120 s before the end of the one-minute limit, that is at Slurm's
        # first look at the running task, which it takes every 30 s. A run of about a minute
        # on one core (less: later frames have fewer stars), timed on this machine as it is
        # now, is therefore stopped at least once, carried on after its requeue, and perhaps
        # stopped and carried on again.
        # Timed by the processor time the run took, not by the clock: while other tests share
        # the cores, the clock time is several times the run's own, and a run sized by it ends
        # well inside the first 30 s once they are done, never stopped.
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([sweeptest.GALAXY, "--batch", "--frames", "20", "--stars", "3000", "--seed", "7",
                        "--threads", "1", "--quiet"], check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        took = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        frames = 20 * round(min(4000, max(200, 60 / (max(took, 1e-3) / 20))) / 20)
        every = frames // 20
        long = ["--frames", str(frames), "--stars", "3000", "--seed", "7", "--save", "snapshot.txt",
                "--save-every", str(every), "--quiet", "--threads", "4"]
        hand = os.path.join(self.work, "hand")
        os.makedirs(hand)
        reference = subprocess.Popen([sweeptest.GALAXY, "--batch", *long], cwd=hand,
                                     stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: reference.poll() is None and reference.kill())
        plan = ("name,frames,stars,seed,save-every\n"
                f"short-1,40,30,1,10\nlong,{frames},3000,7,{every}\nshort-2,40,30,2,10\n")
        out, job = self.submit(plan, "--time", "1")
        self.wait_job(job, 170)
        print(f"array with a requeued task of {frames} frames: {time.monotonic() - started:.1f} s")
        said = reference.communicate(timeout=60)[1]
        self.assertEqual(reference.returncode, 0, said)
        rows = summary_rows(out)
        self.assertEqual([row["status"] for row in rows], ["complete"] * 3)
        task = text(os.path.join(out, "long", f"slurm-{job}_2.out"))
        self.assertIn("requeued", task)
        # The run said which signal stopped it, and was carried on.
        self.assertRegex(text(os.path.join(out, "long", "stderr.txt")).lower(), r"sigterm|signal")
        for f in sorted(os.listdir(hand)):
            if f.startswith("snapshot") and f.endswith(".txt"):
                self.assertEqual(read_bytes(os.path.join(out, "long", f)),
                                 read_bytes(os.path.join(hand, f)), f)
        for i, name in ((1, "short-1"), (2, "short-2")):
            self.assertEqual(read_bytes(os.path.join(out, name, "snapshot.txt")),
                             by_hand(os.path.join(self.work, name),
                                     ["--frames", "40", "--stars", "30", "--seed", str(i)]))


if __name__ == "__main__":
    sweeptest.main()
