#!/usr/bin/python3
"""galaxy-sweep through GNU parallel over ssh: an sshd of the test's own on a free port of
127.0.0.1, with a host key and a login key made for the test, named twice as two hosts. The
folder is shared between the "hosts" as the docs ask, since both are this machine."""
import getpass
import os
import shutil
import subprocess
import time
import unittest

import sweeptest
from sweeptest import Folder, by_hand, read_bytes, summary_rows, sweep, text, write

SSHD = shutil.which("sshd") or "/usr/sbin/sshd"


class SshSweep(Folder):
    def setUp(self):
        super().setUp()
        if not os.access(SSHD, os.X_OK):
            self.fail("sshd is missing: apt-get install openssh-server")
        keys = self.path("keys")
        os.mkdir(keys, 0o700)
        for key in ("host", "login"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            os.path.join(keys, key)], check=True)
        shutil.copy(os.path.join(keys, "login.pub"), os.path.join(keys, "authorized_keys"))
        port = sweeptest.free_port()
        write(self.path("sshd_config"), f"""\
Port {port}
ListenAddress 127.0.0.1
HostKey {keys}/host
PidFile {self.path("sshd.pid")}
AuthorizedKeysFile {keys}/authorized_keys
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
LogLevel ERROR
""")
        write(self.path("ssh_config"), f"""\
Host galaxy-a galaxy-b
  HostName 127.0.0.1
  Port {port}
  User {getpass.getuser()}
  IdentityFile {keys}/login
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile {keys}/known_hosts
  BatchMode yes
  LogLevel ERROR
""")
        # sshd insists on its privilege separation folder, which systemd makes at boot.
        if not os.path.isdir("/run/sshd") and os.geteuid() == 0:
            os.makedirs("/run/sshd", 0o755)
            self.addCleanup(lambda: os.rmdir("/run/sshd"))
        self.sshd = subprocess.Popen([SSHD, "-D", "-e", "-f", self.path("sshd_config")],
                                     stderr=open(self.path("sshd.log"), "w"))
        self.addCleanup(self.stop_sshd)
        self.ssh = ["ssh", "-F", self.path("ssh_config")]

        def answers():
            if self.sshd.poll() is not None:
                self.fail("sshd ended: " + text(self.path("sshd.log")))
            return subprocess.run(self.ssh + ["galaxy-a", "true"], capture_output=True,
                                  timeout=20).returncode == 0
        sweeptest.wait_for(answers, 20, step=0.2, what="the test's sshd")

    def stop_sshd(self):
        self.sshd.terminate()
        try:
            self.sshd.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.sshd.kill()
            self.sshd.wait()

    def test_runs_on_two_hosts_match_the_runs_by_hand(self):
        plan = "name,frames,stars,seed,gravity\n" + "".join(
            f"seed-{i},40,30,{i},{1 + i / 4}\n" for i in range(1, 7))
        write(self.path("plan.csv"), plan)
        env = dict(os.environ, PARALLEL_SSH=" ".join(self.ssh))
        started = time.monotonic()
        r = sweep(self.path("plan.csv"), "--out", self.path("out"), "--sshlogin",
                  "galaxy-a,galaxy-b", "--jobs", "1", env=env, timeout=180)
        print(f"ssh sweep of 6 runs on two hosts: {time.monotonic() - started:.2f} s")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("6 runs: 6 complete", r.stdout)
        hosts = {line.split("\t")[1] for line in text(self.path("out", "joblog")).splitlines()}
        self.assertEqual(hosts, {"galaxy-a", "galaxy-b"})
        for row in summary_rows(self.path("out")):
            i = int(row["seed"])
            with self.subTest(row["name"]):
                self.assertEqual(row["status"], "complete")
                hand = by_hand(self.path("hand", row["name"]),
                               ["--frames", "40", "--stars", "30", "--seed", str(i),
                                "--gravity", row["gravity"]])
                self.assertEqual(read_bytes(self.path("out", row["name"], "snapshot.txt")), hand)

    def test_hosts_from_a_file(self):
        write(self.path("hosts.txt"), "1/galaxy-a\n1/galaxy-b\n")
        write(self.path("plan.csv"), "name,frames,stars,seed\n" +
              "".join(f"s{i},20,20,{i}\n" for i in range(1, 5)))
        env = dict(os.environ, PARALLEL_SSH=" ".join(self.ssh))
        r = sweep(self.path("plan.csv"), "--out", self.path("out"), "--hosts", self.path("hosts.txt"),
                  env=env, timeout=180)
        self.assertEqual(r.returncode, 0, r.stderr)
        hosts = {line.split("\t")[1] for line in text(self.path("out", "joblog")).splitlines()}
        self.assertEqual(hosts, {"galaxy-a", "galaxy-b"})
        for i in range(1, 5):
            self.assertEqual(read_bytes(self.path("out", f"s{i}", "snapshot.txt")),
                             by_hand(self.path("hand", str(i)),
                                     ["--frames", "20", "--stars", "20", "--seed", str(i)]))


if __name__ == "__main__":
    sweeptest.main()
