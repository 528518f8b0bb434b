"""`galaxy --batch --options-json` as a program reads it: one JSON object of the agreed shape,
naming every option --help lists, and nothing --help does not."""
import json
import re
import subprocess
import sys

galaxy = sys.argv[1]
text = subprocess.run([galaxy, "--batch", "--options-json"], capture_output=True, text=True, check=True).stdout
table = json.loads(text)
assert table["program"] == "galaxy", table
assert re.fullmatch(r"\d+\.\d+\.\d+", table["version"]), table["version"]
keys = {"name", "value", "min", "max", "default", "help", "series", "writes", "opens", "needs"}
names = [o["name"] for o in table["options"]]
assert len(names) == len(set(names)), names
for o in table["options"]:
    assert keys <= set(o), o
    assert o["value"] in {"int", "number", "file", "choice", "text", "flag"}, o
    assert ("choices" in o) == (o["value"] == "choice"), o
    assert all(n in names for n in o["needs"]), o
    assert o["help"] and not o["help"].startswith("--"), o
    assert not (o["writes"] and o["opens"]), o
    assert o["value"] != "flag" or o["default"] is False, o
by = {o["name"]: o for o in table["options"]}
assert by["frames"]["min"] == 0 and by["frames"]["default"] is None
assert by["threads"]["min"] == 0 and by["threads"]["default"] == 0
assert by["seed"]["max"] == 2**64 - 1
assert by["save-every"]["needs"] == ["save"] and by["save-every"]["series"]
assert by["save"]["writes"] and by["open"]["opens"] and not by["resume"]["series"]
assert by["view"]["choices"] == ["plan", "perspective"] and by["view"]["default"] == "plan"
assert "auto" in by["kernel"]["choices"]

help_text = subprocess.run([galaxy, "--help"], capture_output=True, text=True, check=True).stdout
assert help_text.startswith("Usage: "), help_text[:80]
assert "--help" in help_text and "--version" in help_text
listed = set(re.findall(r"^ {4}--([a-z][a-z-]*)[ \n]", help_text, re.M)) - {"options-json"}
assert listed == set(names) - {"frames"}, (listed ^ (set(names) - {"frames"}))

# Which way in takes each option: a replay's own are refused with --frames, a run's with --replay.
assert by["replay"]["modes"] == ["replay"] and by["replay"]["opens"], by["replay"]
assert by["at"]["needs"] == ["replay"] and by["cache-mb"]["default"] == 256
assert by["frames"]["modes"] == ["run"] and by["resume"]["modes"] == ["run"]
assert by["save"]["modes"] == ["run", "replay"] and by["threads"]["modes"] == ["run", "replay"]
assert all(o["modes"] for o in table["options"])
