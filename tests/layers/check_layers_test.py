#!/usr/bin/env python3
"""check_layers.py against small trees of its own: what it must let through and what it must
report, each fault exactly."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_layers  # noqa: E402

# The build's order, with run/ between record/ and the front ends, and a graph like the real one
# of a build without windows (HEADLESS) and with them (WINDOWS).
ORDER = "order core files session views record run ui app python examples sweep\n"
HEADLESS = ORDER + """\
layer core galaxy_core
layer files galaxy_files
layer session galaxy_session
layer views galaxy_views
layer record galaxy_record
layer app galaxy_app
target galaxy_core core
links galaxy_core
sees galaxy_core core
target galaxy_files files
links galaxy_files galaxy_core
sees galaxy_files files core
target galaxy_session session
links galaxy_session galaxy_files
sees galaxy_session session files core
target galaxy_views views
links galaxy_views galaxy_core galaxy_files
sees galaxy_views views core files
target galaxy_record record
links galaxy_record galaxy_session
sees galaxy_record record session files core
target galaxy_app app
links galaxy_app galaxy_session galaxy_record
sees galaxy_app app session files core record
target galaxy app
links galaxy galaxy_app
sees galaxy app session files core record
source galaxy_app app/batch.cpp
source galaxy app/main.cpp
"""
WINDOWS = HEADLESS.replace("links galaxy galaxy_app\n", "links galaxy galaxy_app galaxy_ui\n") + """\
layer ui galaxy_ui
target galaxy_ui ui
links galaxy_ui galaxy_session galaxy_views
sees galaxy_ui ui session views files core
sees galaxy app session files core record ui views
"""

# A tree every case starts from, which keeps the layers.
CLEAN = {
    "core/result.h": "#pragma once\n#include <vector>\n",
    "files/lock.h": '#include "core/result.h"\n',
    "session/session.h": '#include "files/lock.h"\n#include "session/entries.h"\n',
    "session/entries.h": '#include "result.h"\n',
    "views/camera.h": '#include "core/result.h"\n#include <files/lock.h>\n',
    "record/recorder.h": '#include "session/session.h"\n#include "../core/result.h"\n',
    "app/batch.cpp": '#include "record/recorder.h"\n#include "app/batch.h"\n',
    "app/main.cpp": '#include "ui/texts.h"\n#include "app/batch.h"\n',
    "ui/texts.h": '#include <QString>\n#include "session/session.h"\n#include "views/camera.h"\n',
    "docs/notes.md": '#include "ui/texts.h" is what a reader of the docs sees\n',
}

RUN = ("layer run galaxy_run\ntarget galaxy_run run\nlinks galaxy_run galaxy_record galaxy_views\n"
       "sees galaxy_run run record session files core views\n")

CASES = [
    # (name, files added or replaced, the graph, faults)
    ("a tree that keeps its layers, run/ not there yet", {}, WINDOWS, []),
    ("the same without windows: the program's include of them is compiled out", {}, HEADLESS, []),
    ("a header that includes a layer above", {"session/entries.h": '#include "ui/texts.h"\n'},
     WINDOWS, ['session/entries.h:1: includes "ui/texts.h": ui/ is above session/']),
    ("a relative include upwards", {"record/figures.h": '\n#include "../app/batch.h"\n'}, WINDOWS,
     ['record/figures.h:2: includes "../app/batch.h": app/ is above record/']),
    ("angle brackets upwards", {"core/numtext.h": "#include <files/lock.h>\n"}, WINDOWS,
     ["core/numtext.h:1: includes <files/lock.h>: files/ is above core/"]),
    ("a layer below that is not linked", {"views/render.cpp": '#include "session/session.h"\n'},
     WINDOWS, ['views/render.cpp:1: includes "session/session.h": galaxy_views does not link session/']),
    ("batch mode's library includes the windows, which only the program links",
     {"app/batch.cpp": '#include "ui/texts.h"\n'}, WINDOWS,
     ['app/batch.cpp:1: includes "ui/texts.h": galaxy_app does not link ui/']),
    ("a layer's file includes the tests' helpers",
     {"core/gravity.cpp": '#include "core/result.h"\n#include "tests/test_threads.h"\n'}, WINDOWS,
     ['core/gravity.cpp:2: includes "tests/test_threads.h": tests/ is no layer']),
    ("a layer links a layer above it", {}, WINDOWS + "links galaxy_session galaxy_files galaxy_app\n",
     ["session/CMakeLists.txt: galaxy_session links galaxy_app, the layer app/ above session/"]),
    ("a layer left out of the build is held to the order",
     {"ui/texts.h": '#include "record/recorder.h"\n#include "app/batch.h"\n'}, HEADLESS,
     ['ui/texts.h:2: includes "app/batch.h": app/ is above ui/']),
    ("run/ once it is there: above record/, below the windows",
     {"run/run.h": '#include "record/recorder.h"\n#include "views/camera.h"\n',
      "run/plan.cpp": '#include "run/run.h"\n#include "app/batch.h"\n',
      "record/checkpoints.h": '#include "run/run.h"\n',
      "ui/texts.h": '#include "run/run.h"\n'},
     WINDOWS + RUN + "links galaxy_ui galaxy_run\nsees galaxy_ui ui run record session views files core\n",
     ['record/checkpoints.h:1: includes "run/run.h": run/ is above record/',
      'run/plan.cpp:2: includes "app/batch.h": app/ is above run/']),
    ("the windows include run/ without linking it", {"ui/texts.h": '#include "run/run.h"\n'},
     WINDOWS + RUN, ['ui/texts.h:1: includes "run/run.h": galaxy_ui does not link run/']),
]


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for name, files, graph, faults in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**CLEAN, **files})
                layers = os.path.join(root, "layers.txt")
                with open(layers, "w", encoding="utf-8") as f:
                    f.write(graph)
                self.assertEqual(check_layers.check(root, layers), faults)

    def test_the_program_fails_and_names_each_fault(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {**CLEAN, "files/lock.h": '#include "session/session.h"\n'})
            layers = os.path.join(root, "layers.txt")
            with open(layers, "w", encoding="utf-8") as f:
                f.write(WINDOWS)
            run = subprocess.run([sys.executable, os.path.join(HERE, "check_layers.py"), root, layers],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout,
                             'files/lock.h:1: includes "session/session.h": session/ is above files/\n')
            make_tree(root, CLEAN)
            run = subprocess.run([sys.executable, os.path.join(HERE, "check_layers.py"), root, layers],
                                 capture_output=True, text=True)
            self.assertEqual((run.returncode, run.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
