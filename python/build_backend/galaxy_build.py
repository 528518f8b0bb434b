"""The build backend of pyproject.toml (PEP 517): the wheel comes from the project's CMake build,
its `wheel` target, in a build folder of its own (build/wheel, configured without windows, tests
or benchmarks, for the Python that runs pip) or in one given as the config setting build-dir
(`pip wheel . -C build-dir=build/release`). Standard library only, and nothing to download."""
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tarfile
import tomllib

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def _version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*Galaxy\s+VERSION\s+([0-9.]+)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt names no project(Galaxy VERSION ...)")
    return found.group(1)


def _project():
    return tomllib.loads((SOURCE / "pyproject.toml").read_text())["project"]


def _run(args):
    # pip shows the build's output with -v; its own stdout must stay clean of it.
    subprocess.run([str(a) for a in args], check=True, stdout=sys.stderr)


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    settings = config_settings or {}
    build = pathlib.Path(settings.get("build-dir") or SOURCE / "build" / "wheel").resolve()
    cmake = shutil.which("cmake")
    if not cmake:
        raise RuntimeError("the module is built with CMake, which is missing (Debian: cmake)")
    if not (build / "CMakeCache.txt").exists():
        _run([cmake, "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DGALAXY_GUI=OFF",
              "-DGALAXY_TESTS=OFF", "-DGALAXY_BENCH=OFF", f"-DGALAXY_PYTHON={sys.executable}"])
    jobs = settings.get("jobs") or str(os.cpu_count() or 2)
    _run([cmake, "--build", build, "--target", "wheel", "-j", jobs])
    dist = _project()["name"].replace("-", "_")
    suffix = f"{sys.version_info.major}{sys.version_info.minor}"
    made = sorted((build / "wheels").glob(f"{dist}-{_version()}-cp{suffix}-*.whl"))
    if len(made) != 1:
        raise RuntimeError(f"the build made {len(made)} wheels for this Python in {build / 'wheels'}")
    shutil.copy2(made[0], wheel_directory)
    return made[0].name


def build_sdist(sdist_directory, config_settings=None):
    """The files git keeps or would keep (none it ignores), under galaxy_nbody-X.Y.Z/, with
    PKG-INFO."""
    project = _project()
    base = f"{project['name'].replace('-', '_')}-{_version()}"
    listed = subprocess.run(["git", "-C", str(SOURCE), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], check=True,
                            capture_output=True).stdout.decode().split("\0")
    name = f"{base}.tar.gz"
    with tarfile.open(pathlib.Path(sdist_directory) / name, "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for f in filter(None, listed):
            if (SOURCE / f).is_file():
                tar.add(SOURCE / f, arcname=f"{base}/{f}", recursive=False)
        info = (f"Metadata-Version: 2.1\nName: {project['name']}\nVersion: {_version()}\n"
                f"Summary: {project['description']}\n").encode()
        entry = tarfile.TarInfo(f"{base}/PKG-INFO")
        entry.size = len(info)
        tar.addfile(entry, io.BytesIO(info))
    return name
