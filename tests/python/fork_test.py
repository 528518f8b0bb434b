"""A session that has ticked on a team of threads, then forked (os.fork(), multiprocessing's fork
start): the child's ticks run on a team of its own and give the same bits, instead of waiting
for ever on the parent's threads, which a child does not have."""
import multiprocessing
import os
import warnings

import galaxy

STARS = 1200  # well above the size from which the team's threads are woken


def positions_after(session, frames):
    session.tick(frames)
    return session.positions.tobytes(), session.velocities.tobytes()


def started():
    s = galaxy.Session(seed=31, threads=4)
    s.new_galaxy(stars=STARS, spread=900.0)
    s.tick(2)
    return s


def reference():
    s = galaxy.Session(seed=31, threads=1)
    s.new_galaxy(stars=STARS, spread=900.0)
    return positions_after(s, 5)


def tick_in_child(session, queue):
    queue.put(positions_after(session, 3))


def test_a_forked_child_ticks_on_its_own_team():
    s = started()
    context = multiprocessing.get_context("fork")
    queue = context.Queue()
    with warnings.catch_warnings():  # Python 3.12 warns of fork in a threaded process
        warnings.simplefilter("ignore", DeprecationWarning)
        child = context.Process(target=tick_in_child, args=(s, queue))
        child.start()
    got = queue.get(timeout=120)  # a hung child never puts anything
    child.join(60)
    assert child.exitcode == 0
    assert got == reference()
    # The parent's session is not changed by its child's ticks.
    assert positions_after(s, 3) == reference()


INHERITED = []  # what a pool's forked workers find of their parent's (a session is not pickled)


def tick_inherited(frames):
    return positions_after(INHERITED[0], frames)


def test_a_pool_of_forked_workers_ticks():
    INHERITED[:] = [started()]
    context = multiprocessing.get_context("fork")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        # One task a worker: each starts from the parent's session as it was at the fork.
        with context.Pool(2, maxtasksperchild=1) as pool:
            results = [pool.apply_async(tick_inherited, (3,)) for _ in range(3)]
            got = [r.get(timeout=120) for r in results]
    assert got == [reference()] * 3


def test_os_fork_then_tick():
    s = started()
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            same = positions_after(s, 3) == reference()
            os.write(write, b"1" if same else b"0")
        finally:
            os._exit(0)
    os.close(write)
    with os.fdopen(read, "rb") as pipe:
        answer = pipe.read()  # empty if the child died; the ctest timeout ends a hang
    os.waitpid(pid, 0)
    assert answer == b"1"
