"""The wheel as a user installs it: `cmake --build BUILD --target wheel` writes it, pip installs
it with --no-index into a fresh virtual environment that sees the system's numpy, and there it
imports, computes batch mode's bytes, carries its stub, and uninstalls without a trace. pip builds
the same wheel through pyproject.toml's backend."""
import base64
import hashlib
import os
import pathlib
import subprocess
import sys
import sysconfig
import tarfile
import zipfile

import pytest

from conftest import SOURCE

BUILD = pathlib.Path(os.environ.get("GALAXY_BUILD_DIR", ""))
# The environment of a user's shell: not the build folder's module on PYTHONPATH.
USER_ENV = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
SUFFIX = sysconfig.get_config_var("EXT_SUFFIX")


def run(args, **kw):
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True, env=USER_ENV,
                          timeout=300, **kw)
    assert done.returncode == 0, f"{args}:\n{done.stdout}\n{done.stderr}"
    return done.stdout


@pytest.fixture(scope="module")
def wheel():
    said = run([os.environ.get("CMAKE", "cmake"), "--build", BUILD, "--target", "wheel"])
    made = sorted((BUILD / "wheels").glob("galaxy_nbody-*.whl"))
    assert len(made) == 1, said
    assert str(made[0]) in said
    return made[0]


@pytest.fixture(scope="module")
def venv(tmp_path_factory, wheel):
    place = tmp_path_factory.mktemp("venv") / "env"
    run([sys.executable, "-m", "venv", "--system-site-packages", place])
    run([place / "bin" / "pip", "install", "--no-index", "--no-cache-dir", wheel])
    return place


def test_the_wheel_holds_the_module_its_stub_and_its_metadata(wheel):
    import galaxy  # the build folder's, from ctest's PYTHONPATH: the version to expect
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    assert wheel.name == f"galaxy_nbody-{galaxy.__version__}-{python}-{python}{sys.abiflags}-" \
                         f"{sysconfig.get_platform().replace('-', '_')}.whl"
    info = f"galaxy_nbody-{galaxy.__version__}.dist-info"
    with zipfile.ZipFile(wheel) as z:
        names = set(z.namelist())
        assert names == {f"galaxy/__init__{SUFFIX}", "galaxy/__init__.pyi", "galaxy/py.typed",
                         f"{info}/METADATA", f"{info}/WHEEL", f"{info}/RECORD", f"{info}/LICENSE"}
        assert z.read("galaxy/__init__.pyi") == (SOURCE / "python/galaxy/__init__.pyi").read_bytes()
        meta = z.read(f"{info}/METADATA").decode()
        for line in ("Name: galaxy-nbody", f"Version: {galaxy.__version__}", "Requires-Dist: numpy",
                     "License: MIT"):
            assert line + "\n" in meta, line
        assert "Root-Is-Purelib: false\n" in z.read(f"{info}/WHEEL").decode()
        # Every file's hash and size, as pip would find them.
        record = z.read(f"{info}/RECORD").decode().splitlines()
        assert sorted(line.split(",")[0] for line in record) == sorted(names)
        for line in record:
            name, digest, size = line.split(",")
            if name.endswith("RECORD"):
                continue
            data = z.read(name)
            expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            assert (digest, size) == (f"sha256={expected}", str(len(data))), name


def test_the_wheels_module_links_the_systems_libraries_only(venv):
    module = next((venv / "lib").glob(f"python3*/site-packages/galaxy/__init__{SUFFIX}"))
    dynamic = run(["readelf", "-d", module])
    assert "RPATH" not in dynamic and "RUNPATH" not in dynamic
    assert ".symtab" not in run(["readelf", "-S", module])  # stripped, as the .deb's
    linked = [line.split("=>")[1].split()[0] for line in run(["ldd", module]).splitlines()
              if "=>" in line]
    assert linked and all(path.startswith(("/lib/", "/usr/lib/")) for path in linked), linked
    # Each of them belongs to a Debian package: nothing of the build's went along unnoticed.
    # (With /lib a link to /usr/lib, dpkg knows a library by either name.)
    for path in linked:
        names = {path, os.path.realpath(path)}
        names |= {n.replace("/usr/lib/", "/lib/", 1) for n in names} | {"/usr" + n for n in names}
        owned = [n for n in names if subprocess.run(["dpkg", "-S", n], capture_output=True).returncode == 0]
        assert owned, f"{path} belongs to no Debian package"


def test_the_installed_wheel_works_in_its_virtual_environment(venv, batch, tmp_path):
    code = """
import sys, galaxy, numpy
print(galaxy.__file__)
print(numpy.__file__)
s = galaxy.Session(seed=7)
s.new_galaxy(stars=40)
s.tick(12)
s.save_state(sys.argv[1])
"""
    said = run([venv / "bin" / "python", "-c", code, tmp_path / "py.txt"], cwd=tmp_path).splitlines()
    assert said[0] == str(next((venv / "lib").glob(f"python3*/site-packages/galaxy/__init__{SUFFIX}")))
    assert not said[1].startswith(str(venv))  # numpy is the system's
    batch("--stars", 40, "--seed", 7, "--frames", 12, "--save", "batch.txt")
    assert (tmp_path / "py.txt").read_bytes() == (tmp_path / "batch.txt").read_bytes()


def test_the_installed_stub_is_the_modules_and_mypy_finds_it(venv, tmp_path):
    # No MYPYPATH: mypy and stubtest find the stub beside the module, through py.typed.
    stubtest = [venv / "bin" / "python", "-m", "mypy.stubtest", "--allowlist",
                SOURCE / "tests/python/stubtest_allowlist.txt", "galaxy"]
    run(stubtest, cwd=tmp_path)
    (tmp_path / "use.py").write_text("import galaxy\nn: str = galaxy.Session().tick(1)\n")
    done = subprocess.run([venv / "bin" / "python", "-m", "mypy", "use.py"], cwd=tmp_path,
                          capture_output=True, text=True, env=USER_ENV)
    assert done.returncode == 1 and 'use.py:2: error: Incompatible types in assignment ' \
                                   '(expression has type "int", variable has type "str")' in done.stdout


def test_pip_builds_the_same_wheel_through_the_backend(venv, wheel, tmp_path):
    run([venv / "bin" / "pip", "wheel", "--no-index", "--no-deps", "--config-settings",
         f"build-dir={BUILD}", "-w", tmp_path, SOURCE], cwd=tmp_path)
    built = tmp_path / wheel.name
    assert built.read_bytes() == wheel.read_bytes()


def test_pip_install_builds_the_module_from_the_source_tree(tmp_path):
    # As `pip install .` does in a fresh environment, configuring a build of its own (here in
    # tmp_path rather than the source tree's build/wheel).
    place = tmp_path / "env"
    run([sys.executable, "-m", "venv", "--system-site-packages", place])
    run([place / "bin" / "pip", "install", "--no-index", "--no-cache-dir", "--config-settings",
         f"build-dir={tmp_path / 'build'}", "--config-settings", "jobs=4", SOURCE], cwd=tmp_path)
    cache = (tmp_path / "build" / "CMakeCache.txt").read_text()
    assert "GALAXY_GUI:BOOL=OFF" in cache and "GALAXY_TESTS:BOOL=OFF" in cache
    said = run([place / "bin" / "python", "-c",
                "import galaxy; s = galaxy.Session(seed=1); s.new_galaxy(stars=5); print(galaxy.__file__, s.tick(4))"],
               cwd=tmp_path)
    assert said.startswith(str(place)) and said.endswith(" 4\n")


def test_the_backend_writes_a_source_distribution(tmp_path):
    code = "import sys; sys.path.insert(0, sys.argv[1]); import galaxy_build; print(galaxy_build.build_sdist(sys.argv[2]))"
    name = run([sys.executable, "-c", code, SOURCE / "python/build_backend", tmp_path]).strip()
    with tarfile.open(tmp_path / name) as tar:
        names = set(tar.getnames())
    base = name.removesuffix(".tar.gz")
    for f in ("pyproject.toml", "CMakeLists.txt", "python/module.cpp", "python/galaxy/__init__.pyi",
              "core/CMakeLists.txt", "PKG-INFO"):
        assert f"{base}/{f}" in names, f
    assert not [n for n in names if "/build/" in n]


def test_uninstalling_leaves_nothing(venv):
    run([venv / "bin" / "pip", "uninstall", "-y", "galaxy-nbody"])
    left = list((venv / "lib").glob("python3*/site-packages/galaxy*"))
    assert not left, left
