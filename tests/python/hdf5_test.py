"""HDF5 snapshots as the field's own readers see them: yt (Debian's python3-yt) with no arguments
and h5py read the stars Galaxy saved, in the units docs/formats.md declares, and the file opens
in Galaxy again to the very bits."""
import re

import h5py
import numpy as np
import pytest

import galaxy
from conftest import SOURCE, same_bits

yt = pytest.importorskip("yt")

KPC_CM = 3.085677580962325e21
KM_S_CM = 1e5
MASS_G = 1.98841586e43  # 10^10 solar masses


@pytest.fixture
def saved(tmp_path):
    """A galaxy of 500 stars after 40 frames, saved as HDF5, and the session that saved it."""
    s = galaxy.Session(seed=11)
    s.new_galaxy(stars=500, gravity=1.0, spread=400.0)
    s.tick(40)
    path = tmp_path / "galaxy.hdf5"
    s.save_state(str(path))
    return s, path


def test_yt_without_arguments_sees_galaxys_stars_in_the_declared_units(saved):
    s, path = saved
    ds = yt.load(str(path))
    assert type(ds).__name__ == "GadgetHDF5Dataset"
    assert not ds.cosmological_simulation
    ad = ds.all_data()
    assert ad["PartType1", "particle_position"].shape == (s.star_count, 3)
    assert s.star_count == 500
    # A world unit is a kiloparsec, a world unit per frame a kilometre per second, a star 10^10
    # solar masses: yt's own defaults for this layout, and what /Units says.
    np.testing.assert_allclose(ad["PartType1", "particle_position"].to("kpc").d, s.positions,
                               rtol=1e-15, atol=0)
    np.testing.assert_allclose(ad["PartType1", "particle_velocity"].to("km/s").d, s.velocities,
                               rtol=1e-15, atol=0)
    np.testing.assert_allclose(ad["PartType1", "particle_mass"].to("Msun").d, 1e10, rtol=1e-15)
    with h5py.File(path) as f:
        units = f["Units"].attrs
        assert float(ds.length_unit.to("cm")) == pytest.approx(units["UnitLength_in_cm"], rel=1e-15)
        assert float(ds.velocity_unit.to("cm/s")) == pytest.approx(units["UnitVelocity_in_cm_per_s"], rel=1e-15)
        assert float(ds.mass_unit.to("g")) == pytest.approx(units["UnitMass_in_g"], rel=1e-15)
        assert float(ds.time_unit.to("s")) == pytest.approx(units["UnitTime_in_s"], rel=1e-15)
    assert float(ds.time_unit.to("Gyr")) == pytest.approx(0.978, abs=1e-3)
    assert float(ds.current_time.to("code_time")) == 40  # the frame


def test_yt_makes_a_projection_of_the_stars(saved, tmp_path):
    s, path = saved
    side = 2 * float(np.abs(s.positions).max()) + 100
    ds = yt.load(str(path))
    plot = yt.ParticleProjectionPlot(ds, "z", ("PartType1", "particle_mass"),
                                     center=ds.arr([0, 0, 0], "kpc"), width=(side, "kpc"),
                                     depth=(side, "kpc"))
    image = plot.frb["PartType1", "particle_mass"]
    # Every star lies within the picture: their mass is all there, 10^10 solar masses each.
    assert np.nansum(image.to("Msun").d) == pytest.approx(s.star_count * 1e10, rel=1e-9)
    out = plot.save(str(tmp_path / "projection.png"))
    assert (tmp_path / "projection.png").stat().st_size > 1000, out


def formats_listing():
    """The datasets and attributes docs/formats.md lists, as (object, name) pairs."""
    text = (SOURCE / "docs" / "formats.md").read_text()
    section = text.split("## Snapshot in HDF5", 1)[1].split("\n## ", 1)[0]
    pairs = []
    for row in re.findall(r"^\| `(/[^`]+)` \|", section, re.M):
        where, _, name = row.rpartition("/")
        pairs.append((where or "/", name))
    return pairs


def test_h5py_reads_every_dataset_and_attribute_the_format_lists(saved):
    s, path = saved
    listed = formats_listing()
    assert len(listed) >= 25, listed
    with h5py.File(path) as f:
        for where, name in listed:
            obj = f[where]
            if name in obj.attrs:
                value = obj.attrs[name]
            else:
                assert name in obj, f"{where}/{name}"
                value = obj[name][...]
            assert value is not None
        header = f["Header"].attrs
        assert list(header["NumPart_ThisFile"]) == [0, 500, 0, 0, 0, 0]
        assert list(header["NumPart_Total"]) == [0, 500, 0, 0, 0, 0]
        assert header["Omega0"] == header["OmegaLambda"] == header["HubbleParam"] == 0
        assert same_bits(f["PartType1/Coordinates"][...], s.positions)
        assert same_bits(f["PartType1/Velocities"][...], s.velocities)
        assert f["PartType1/ParticleIDs"].dtype == np.uint64
        assert list(f["PartType1/ParticleIDs"][...]) == list(range(500))
        own = f["Galaxy"].attrs
        assert own["Frame"] == 40 and own["Seed"] == 11 and own["Spread"] == 400
        assert own["Stars"] == 500 and own["Culling"] == 1 and own["Gravity"] == 1


def test_back_in_galaxy_to_the_bit_and_on_as_from_the_text(saved, tmp_path):
    s, path = saved
    s.save_state(str(tmp_path / "galaxy.txt"))
    a, b = galaxy.Session(), galaxy.Session()
    a.open_state(str(path))
    b.open_state(str(tmp_path / "galaxy.txt"))
    assert same_bits(a.positions, s.positions) and same_bits(a.velocities, s.velocities)
    a.tick(5)
    b.tick(5)
    assert same_bits(a.positions, b.positions) and same_bits(a.velocities, b.velocities)


def test_a_file_from_elsewhere_opens_and_others_are_refused(tmp_path):
    rng = np.random.default_rng(3)
    pos = rng.normal(0, 50, (64, 3)).astype(np.float32)
    vel = rng.normal(0, 1, (64, 3)).astype(np.float32)
    good = tmp_path / "other.hdf5"
    with h5py.File(good, "w") as f:
        f.create_group("Header").attrs["NumPart_ThisFile"] = [0, 64, 0, 0, 0, 0]
        stars = f.create_group("PartType1")
        stars["Coordinates"] = pos
        stars["Velocities"] = vel
    s = galaxy.Session()
    s.open_state(str(good))
    assert s.star_count == 64
    assert same_bits(s.positions, pos.astype(np.float64))
    gas = tmp_path / "gas.hdf5"
    with h5py.File(gas, "w") as f:
        f.create_group("PartType0")["Coordinates"] = np.zeros((2, 3))
        f.create_group("PartType1")
    with pytest.raises(galaxy.BadInput, match="PartType0"):
        s.open_state(str(gas))
    assert s.star_count == 64 and same_bits(s.positions, pos.astype(np.float64))


def test_the_commands_of_the_python_guide_run(tmp_path, monkeypatch):
    """docs/python.md's yt section, run as it stands (its picture into this test's folder)."""
    text = (SOURCE / "docs" / "python.md").read_text()
    section = text.split("## HDF5, yt and h5py", 1)[1].split("\n## ", 1)[0]
    code = "\n".join(line[4:] for line in section.splitlines() if line.startswith("    "))
    assert "yt.load" in code and "h5py.File" in code and "open_state" in code
    monkeypatch.chdir(tmp_path)
    exec(compile(code.replace("docs/", ""), "docs/python.md", "exec"), {})
    assert (tmp_path / "python_yt_projection.png").stat().st_size > 1000


def test_sessions_in_threads_save_and_open_hdf5_at_once(tmp_path):
    """The HDF5 library is entered by one thread at a time: sessions in several threads each
    get back their own stars."""
    import threading

    failures = []

    def work(k):
        s = galaxy.Session(seed=k, threads=1)
        s.new_galaxy(stars=200 + k)
        back = galaxy.Session(threads=1)
        for i in range(15):
            path = str(tmp_path / f"t{k}-{i}.h5")
            s.save_state(path)
            back.open_state(path)
            if not same_bits(back.positions, s.positions):
                failures.append((k, i))
            s.tick()

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
