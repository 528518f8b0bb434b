"""cmake --install puts the module where Debian's Python finds it: /usr/lib/python3/dist-packages
for the prefix /usr (the .deb's), lib/python3.X/dist-packages under any other prefix, as the
package galaxy with its stub, as the wheel holds it; stripped when the install strips, as the
.deb's is."""
import os
import pathlib
import subprocess
import sys
import sysconfig

import pytest


@pytest.mark.parametrize("prefix, folder, strip", [
    ("/usr", "usr/lib/python3/dist-packages", True),
    ("/usr/local", f"usr/local/lib/python3.{sys.version_info.minor}/dist-packages", False),
])
def test_installed_module_imports_in_debians_python(prefix, folder, strip, tmp_path):
    build = os.environ["GALAXY_BUILD_DIR"]
    subprocess.run([os.environ.get("CMAKE", "cmake"), "--install", build, "--prefix", prefix]
                   + (["--strip"] if strip else []),
                   env={**os.environ, "DESTDIR": str(tmp_path)}, check=True, capture_output=True)
    place = tmp_path / folder
    module = place / "galaxy" / ("__init__" + sysconfig.get_config_var("EXT_SUFFIX"))
    assert list(place.iterdir()) == [place / "galaxy"]
    assert sorted(place.joinpath("galaxy").iterdir()) == sorted(
        [module, place / "galaxy" / "__init__.pyi", place / "galaxy" / "py.typed"])
    stub = pathlib.Path(os.environ["GALAXY_SOURCE_DIR"], "python", "galaxy", "__init__.pyi")
    assert (place / "galaxy" / "__init__.pyi").read_bytes() == stub.read_bytes()
    sections = subprocess.run(["readelf", "-S", str(module)], capture_output=True, text=True,
                              check=True).stdout
    assert (".symtab" in sections) != strip
    code = "import galaxy; print(galaxy.__file__); s = galaxy.Session(seed=1); s.new_galaxy(stars=3); print(s.tick(2))"
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    done = subprocess.run(["/usr/bin/python3", "-c", code], env={**env, "PYTHONPATH": str(place)},
                          cwd=tmp_path, capture_output=True, text=True, check=True)
    assert done.stdout.splitlines() == [str(module), "2"]
