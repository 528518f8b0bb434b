"""Sessions in threads: several run at once (tick releases the GIL); one session used by two
threads at once refuses the second instead of corrupting itself."""
import _thread
import threading
import time

import pytest

import galaxy

STARS = 1500  # about 1.1 million pairs a frame, some 10 ms on one thread


def reference(seed, frames):
    s = galaxy.Session(seed=seed, threads=1)
    s.new_galaxy(stars=STARS, spread=900.0)
    s.tick(frames)
    return s.positions.tobytes(), s.velocities.tobytes()


def test_sessions_in_threads_give_their_own_bits():
    frames = 4
    seeds = [21, 22, 23]
    sessions = [galaxy.Session(seed=seed, threads=1) for seed in seeds]
    for s in sessions:
        s.new_galaxy(stars=STARS, spread=900.0)
    threads = [threading.Thread(target=s.tick, args=(frames,)) for s in sessions]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for s, seed in zip(sessions, seeds):
        assert s.frame == frames
        assert (s.positions.tobytes(), s.velocities.tobytes()) == reference(seed, frames)


def test_python_runs_on_while_a_tick_computes():
    """Another thread's Python code keeps running during a tick: the GIL is free meanwhile."""
    s = galaxy.Session(seed=5, threads=1)
    s.new_galaxy(stars=STARS, spread=900.0)
    span = []
    beats = []
    done = threading.Event()

    def tick():
        span.append(time.monotonic())
        s.tick(30)
        span.append(time.monotonic())
        done.set()

    def beat():
        while not done.is_set():
            beats.append(time.monotonic())
            time.sleep(0.001)

    threads = [threading.Thread(target=beat), threading.Thread(target=tick)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    began, ended = span
    inside = [began] + [b for b in beats if began < b < ended] + [ended]
    longest = max(b - a for a, b in zip(inside, inside[1:]))
    # Holding the GIL, the tick would leave one gap as long as itself.
    assert longest < (ended - began) / 3, (longest, ended - began)


def test_a_session_busy_in_one_thread_refuses_another():
    s = galaxy.Session(seed=30, threads=1)
    s.new_galaxy(stars=STARS, spread=900.0)
    worker = threading.Thread(target=s.tick, args=(8,))
    refused = []
    worker.start()
    while worker.is_alive():
        # Calls that change nothing when they do get in, before or after the tick.
        for call in (lambda: s.positions, lambda: s.figures(), lambda: s.frame, lambda: s.tick(0),
                     lambda: setattr(s, "culling", True), lambda: s.log_to(None), lambda: repr(s)):
            try:
                call()
            except galaxy.SessionBusy as e:
                refused.append(e)
        time.sleep(0.001)
    worker.join()
    assert refused, "the calls never met the running tick"
    assert isinstance(refused[0], RuntimeError) and "another thread" in str(refused[0])
    assert len({type(e) for e in refused}) == 1
    # Nothing got in between two frames: the galaxy is the one a lone tick computes.
    assert s.frame == 8
    assert (s.positions.tobytes(), s.velocities.tobytes()) == reference(30, 8)


def test_ctrl_c_stops_a_long_tick_between_frames():
    s = galaxy.Session(seed=1, threads=1)
    s.new_galaxy(stars=300)
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    began = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        s.tick(10**12)
    timer.join()
    assert time.monotonic() - began < 5
    assert 0 < s.frame < 10**12
    # The session is whole and goes on.
    frame = s.frame
    assert s.tick(2) == 2 and s.frame == frame + 2
