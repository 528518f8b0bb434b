"""The progress bar fits the terminal: drawn on a pseudo-terminal of 50, 80 and 200 columns, every
line stops short of the last column and the bar is as wide as the counts leave, up to 40; at 40
columns the counts go alone, and at 12, too narrow for them, nothing is drawn."""
import fcntl
import os
import pty
import re
import struct
import subprocess
import sys
import termios
import time

galaxy = sys.argv[1]


def drawn(columns, seconds=3.2):
    """What the program writes on a terminal of `columns` columns in `seconds`."""
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    child = subprocess.Popen([galaxy, "--batch", "--frames", "100000000", "--stars", "3", "--seed", "1"],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=follower)
    os.close(follower)
    out = b""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(0.05)
        try:
            os.set_blocking(leader, False)
            out += os.read(leader, 1 << 16)
        except (BlockingIOError, OSError):
            pass
    child.terminate()
    child.wait()
    os.close(leader)
    return out.decode()


for columns, bar in ((50, None), (80, 40), (200, 40), (40, 0), (12, -1)):
    lines = [l for l in drawn(columns).split("\r") if "frames, " in l]
    if bar == -1:  # not even the counts fit: nothing is drawn
        assert not lines, (columns, lines[-1])
        continue
    assert lines, f"{columns} columns: the bar was never drawn, so nothing was tested"
    for line in lines:
        assert len(line) <= columns - 1, (columns, line)
        m = re.fullmatch(r"(?:\[([# ]*)\] )?(\d+/100000000 frames, \d+:\d\d left  )", line)
        assert m, (columns, line)
        # As wide as the counts leave, up to 40; none when fewer than 5 columns are left.
        room = columns - 1 - 3 - len(m.group(2))
        assert (len(m.group(1)) if m.group(1) is not None else None) == (min(40, room) if room >= 5 else None), \
            (columns, line)
    widths = {len(m.group(1)) for l in lines if (m := re.match(r"\[([# ]*)\]", l))}
    # A slow build's counts (more time left) can leave a column or two less than a fast one's.
    rooms = [columns - 1 - 3 - len(re.search(r"\d+/100000000 frames, \d+:\d\d left  ", l).group(0))
             for l in lines]
    if bar is None:
        assert widths and max(widths) < 40, (columns, widths)
    elif bar == 0:
        assert not widths, (columns, lines[-1])
    else:
        assert max(widths) == min(bar, max(rooms)), (columns, widths, max(rooms))
print("ok: the bar fits 50, 80 and 200 columns")
