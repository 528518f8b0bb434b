#!/usr/bin/env python3
"""A screen reader's view of the running program, through AT-SPI (pyatspi): the frames, the
names and roles of the controls, the counters' values during a run and how often they are
announced, the Tab order, and a disc turned by the arrow keys. Exit status 0 when all holds."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        value = what()
        if value:
            return value
        time.sleep(0.1)
    return None


def galaxy_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        try:
            names = [w.name for w in app]
        except Exception:
            continue
        if "Controls" in names and "Galaxy" in names:
            return app
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


app = wait_for(30, galaxy_app)
if not app:
    fail("no application with the Galaxy and Controls windows on the bus")
frames = {w.name: w for w in app}
for title in ("Galaxy", "Controls", "3D Viewer"):
    if title not in frames:
        fail("no window " + title)
    role = frames[title].getRoleName()
    if role != "frame":
        fail("the %s window has the role %r, not frame" % (title, role))
print("frames: " + ", ".join(sorted(frames)), flush=True)


def find(window, name, role=None):
    for node in descendants(frames[window]):
        if node.name == name and (role is None or node.getRoleName() == role):
            return node
    fail("no %s named %r in %s" % (role or "control", name, window))


def text_of(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def value_of(node):
    return node.queryValue().currentValue


live = {
    "Frame": ("Controls", "label"), "Hours": ("Controls", "label"),
    "Zoom": ("Controls", "label"), "Status": ("Controls", "label"),
    "XY angle": ("3D Viewer", "label"), "XZ angle": ("3D Viewer", "label"),
}
nodes = {name: find(window, name, role) for name, (window, role) in live.items()}
stars = [n for n in descendants(frames["Controls"]) if n.name == "Stars" and n.getRoleName() == "label"]
if len(stars) != 1:
    fail("the Stars counter is not one label: %d" % len(stars))
nodes["Stars"] = stars[0]
for name, node in nodes.items():
    print("%s: %r" % (name, text_of(node)), flush=True)
if text_of(nodes["Zoom"]) != "Zoom: 1" or value_of(nodes["Zoom"]) != 1.0:
    fail("the Zoom label gives %r, %r" % (text_of(nodes["Zoom"]), value_of(nodes["Zoom"])))
if text_of(nodes["Status"]) != "Ready.":
    fail("the status line gives %r" % text_of(nodes["Status"]))
for disc in ("XY disc", "XZ disc"):
    node = find("3D Viewer", disc)
    if node.getRoleName() != "dial" or not node.getState().contains(pyatspi.STATE_FOCUSABLE):
        fail("the %s is a %s, focusable: %s" % (disc, node.getRoleName(),
                                                node.getState().contains(pyatspi.STATE_FOCUSABLE)))

# A run, started as a reader's user starts it: the button's own action.
go = find("Controls", "New Galaxy", "push button")
go.queryAction().doAction(0)
heard = {}


def on_event(event):
    for name, node in nodes.items():
        try:
            if event.source == node:
                heard[name] = heard.get(name, 0) + 1
        except Exception:
            pass


pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-value")
listen = 4.0
started = time.time()
first = None


def note_first():
    global first
    first = value_of(nodes["Frame"])
    return False


GLib.timeout_add(500, note_first)
GLib.timeout_add(int(listen * 1000), lambda: pyatspi.Registry.stop() or False)
pyatspi.Registry.start()
pyatspi.Registry.deregisterEventListener(on_event, "object:property-change:accessible-value")
elapsed = time.time() - started
last = value_of(nodes["Frame"])
print("Frame %s then %s; value events in %.1f s: %s" % (first, last, elapsed, heard), flush=True)
if not (first and last and last > first > 0):
    fail("the Frame counter's value does not grow during a run: %s then %s" % (first, last))
# Twenty stars at first; escaped ones are culled as the run goes.
stars_now = value_of(nodes["Stars"])
if not (0 < stars_now <= 20) or float(text_of(nodes["Stars"])) != stars_now:
    fail("the Stars counter gives %r for the text %r" % (stars_now, text_of(nodes["Stars"])))
frame_events = heard.get("Frame", 0)
# At most four a second, whatever the frame rate; at least one a second while it runs.
if not (elapsed - 1 <= frame_events <= 4 * elapsed + 2):
    fail("%d announcements of the Frame counter in %.1f s" % (frame_events, elapsed))


def focused(window):
    for node in descendants(frames[window]):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "50"] + list(keys), check=True)


def activate(title):
    wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                         capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], check=False)
    time.sleep(0.5)


def tab_order(window, first, count):
    activate(window)
    wait_for(5, lambda: focused(window) is not None)
    names = []
    for _ in range(count):
        node = wait_for(3, lambda: focused(window))
        names.append(node.name if node else None)
        key("Tab")
        time.sleep(0.3)
    return names


controls_order = ["Zoom out", "Zoom in", "Init Spread", "Gravity", "Stars", "New Galaxy",
                  "Draw Galaxy", "Pause", "Null Escaped Stars (clean up simulation)",
                  "Save Galaxy Definitions", "Def. File", "Save Frequency", "Set Filename",
                  "3D Draw", "Save State", "Snapshot File", "Open State"]
expected = controls_order
order = tab_order("Controls", "Zoom out", len(expected) + 1)
print("Controls, Tab order: %s" % order, flush=True)
start = order.index(expected[0]) if expected[0] in order else -1
if start < 0 or (order + order)[start:start + len(expected)] != expected:
    fail("the Tab order of Controls is %s" % order)
viewer_order = tab_order("3D Viewer", "XY disc", 5)
print("3D Viewer, Tab order: %s" % viewer_order, flush=True)
cycle = ["XY disc", "Camera farther", "Camera closer", "XZ disc"]
i = viewer_order.index("XY disc") if "XY disc" in viewer_order else -1
if i < 0 or (viewer_order * 2)[i:i + 4] != cycle:
    fail("the Tab order of the 3D Viewer is %s" % viewer_order)

# The XY disc turned by the keys: its angle label changes, and the reader hears the new value.
# From the centre of the 113-pixel disc, two steps left and one up put the point 7.0625 left of
# and 3.53125 above it: atan(-0.5), floor(-26.57) degrees.
while focused("3D Viewer") is None or focused("3D Viewer").name != "XY disc":
    key("Tab")
    time.sleep(0.2)
key("Left", "Left", "Up")
angle = wait_for(3, lambda: text_of(nodes["XY angle"]) if text_of(nodes["XY angle"]) != "0" else None)
print("XY angle after Left Left Up: %r, value %s" % (angle, value_of(nodes["XY angle"])), flush=True)
if angle != "-27 deg" or value_of(nodes["XY angle"]) != -27.0:
    fail("the keys turned the XY disc to %r" % angle)
print("PASS", flush=True)
