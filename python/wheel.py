"""Writes the wheel of the Python module: the compiled module as the package galaxy (its
__init__, so that `import galaxy` and the classes' names stay what they are in the build folder),
its stub and py.typed, and the metadata of pyproject.toml's [project] table. The module links
only the system's libraries (its own are static in it), so nothing else goes in. Run by the
build's `wheel` target with the Python the module was built for, whose tags the wheel carries.
  python3 wheel.py --module FILE --source DIR --version X.Y.Z --out DIR [--strip PROGRAM]
Prints the wheel's path. Standard library only, so that it runs where nothing can be installed."""
import argparse
import base64
import hashlib
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import tomllib
import zipfile


def tags():
    """The interpreter's own tags: a CPython extension is for one minor version and platform."""
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    abi = python + sys.abiflags
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return python, abi, platform


def metadata(project, version, readme):
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {version}",
             f"Summary: {project['description']}"]
    if "license" in project:
        lines.append(f"License: {project['license']['text']}")
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"Classifier: {c}" for c in project.get("classifiers", [])]
    lines += [f"Project-URL: {k}, {v}" for k, v in project.get("urls", {}).items()]
    lines += [f"Requires-Dist: {d}" for d in project.get("dependencies", [])]
    lines.append("Description-Content-Type: text/markdown")
    return "\n".join(lines) + "\n\n" + readme


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def write(module, source, version, out, strip=None):
    project = tomllib.loads((source / "pyproject.toml").read_text())["project"]
    python, abi, platform = tags()
    dist = project["name"].replace("-", "_")
    info = f"{dist}-{version}.dist-info"
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    if not module.name.endswith(suffix):
        sys.exit(f"wheel.py: {module.name} is not built for this Python (its modules end in {suffix})")
    with tempfile.TemporaryDirectory() as work:
        built = pathlib.Path(work) / module.name
        shutil.copyfile(module, built)
        if strip:
            subprocess.run([strip, "--strip-unneeded", str(built)], check=True)
        files = {
            f"galaxy/__init__{suffix}": built.read_bytes(),
            "galaxy/__init__.pyi": (source / "python" / "galaxy" / "__init__.pyi").read_bytes(),
            "galaxy/py.typed": b"",
            f"{info}/METADATA": metadata(project, version,
                                         (source / project["readme"]).read_text()).encode(),
            f"{info}/WHEEL": (f"Wheel-Version: 1.0\nGenerator: galaxy wheel.py {version}\n"
                              f"Root-Is-Purelib: false\nTag: {python}-{abi}-{platform}\n").encode(),
            f"{info}/LICENSE": (source / "LICENSE").read_bytes(),
        }
    record = [record_line(name, data) for name, data in files.items()] + [f"{info}/RECORD,,"]
    out.mkdir(parents=True, exist_ok=True)
    wheel = out / f"{dist}-{version}-{python}-{abi}-{platform}.whl"
    partial = wheel.with_suffix(".partial")
    # Fixed times and modes, so that the same module gives the same wheel.
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in [*files.items(), (f"{info}/RECORD", ("\n".join(record) + "\n").encode())]:
            entry = zipfile.ZipInfo(name, date_time=(2026, 12, 24, 12, 0, 0))
            entry.external_attr = (0o755 if name.endswith(suffix) else 0o644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, data)
    partial.replace(wheel)
    return wheel


def main():
    parser = argparse.ArgumentParser(description="Writes the wheel of the Python module galaxy.")
    parser.add_argument("--module", type=pathlib.Path, required=True, help="the compiled module")
    parser.add_argument("--source", type=pathlib.Path, required=True, help="the source tree")
    parser.add_argument("--version", required=True, help="the program's version")
    parser.add_argument("--out", type=pathlib.Path, required=True, help="the folder for the wheel")
    parser.add_argument("--strip", help="the strip program that takes the symbols out")
    args = parser.parse_args()
    print(write(args.module, args.source, args.version, args.out, args.strip))


if __name__ == "__main__":
    main()
