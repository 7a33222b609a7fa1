# Curves in and out as velkcal's `curves` commands read and write them.
import numpy as np
import pytest

import velk


def test_a_table_velkcal_exports_reads_back_as_the_mode_table(tree, tmp_path):
    table = velk.Panel("demo", root=tree.root).display_mode(1, "generic").inverse_gamma
    for fmt in (["--format", "csv"], ["--format", "csv", "--normalised"],
                ["--format", "cal"]):
        out = tmp_path / "curve.txt"
        status, _, err = tree.velkcal("curves", "export", "--panel", "demo",
                                      "--mode", "1", "--from", "generic",
                                      "--table", "igc", *fmt, "-o", str(out))
        assert status == 0, err
        read = velk.read_curves(out.read_text(), table.shape[1], velk.IGC_CODE_RANGE)
        assert read.dtype == np.uint32
        assert np.array_equal(read, table), fmt


def test_a_written_table_is_what_velkcal_imports(tree, tmp_path):
    mode = velk.Panel("demo", root=tree.root).display_mode(1, "generic")
    table = mode.gamma.copy()
    table[2] = table[2] * 3 // 4
    for fmt in ("csv", "csv-normalised", "cal"):
        text = velk.write_curves(table, fmt, velk.GC_CODE_RANGE, "a test")
        assert np.array_equal(
            velk.read_curves(text, table.shape[1], velk.GC_CODE_RANGE), table), fmt
    path = tmp_path / "curve.csv"
    path.write_text(velk.write_curves(table, "csv", velk.GC_CODE_RANGE))
    status, _, err = tree.velkcal("curves", "import", str(path), "--panel", "demo",
                                  "--from-mode", "1", "--from", "generic",
                                  "--table", "gc", "--name", "Imported")
    assert status == 0, err
    from conftest import USER
    saved = velk.CalibrationFile(USER, root=tree.root).mode(2001)
    assert np.array_equal(saved.gamma, table)


def test_curve_refusals():
    with pytest.raises(velk.Error) as e:
        velk.read_curves("index,R,G,B\n0,1,2\n", 4, 4095)
    assert e.value.subject.startswith("line ")
    with pytest.raises(ValueError):
        velk.read_curves("0,0,0,0\n1,1,1,1\n", 1, 4095)
    with pytest.raises(ValueError):
        velk.write_curves(np.zeros((3, 4), np.uint32), "xml")
    with pytest.raises(ValueError):
        velk.write_curves(np.zeros((3, 0), np.uint32), table="igc")
    with pytest.raises(ValueError):
        velk.write_curves(np.full((3, 4), 5000, np.uint32), "csv", 4095)
    with pytest.raises(ValueError):
        velk.write_curves(np.zeros((3, 4), np.uint32), "csv", 0)
    with pytest.raises(ValueError):
        velk.read_curves("0,0,0,0\n1,1,1,1\n", 4, 0)


def test_the_import_checks_refuse_a_curve_it_cannot_mean():
    ramp = "".join(f"{i / 9:.4f},{i / 9:.4f},{i / 9:.4f},{i / 9:.4f}\n" for i in range(10))
    # A normalised curve read as raw codes would be black.
    with pytest.raises(velk.Error) as e:
        velk.read_curves(ramp, 1024, velk.GC_CODE_RANGE, table="gc", scale="raw")
    assert "gamma" in e.value.reason
    # An inverse-gamma export does not go into the gamma table.
    igc = velk.write_curves(np.tile(np.linspace(0, 4095, 257).astype(np.uint32), (3, 1)),
                            "cal", velk.IGC_CODE_RANGE)
    with pytest.raises(velk.Error):
        velk.read_curves(igc, 1024, velk.GC_CODE_RANGE, table="gc")
    # Forced, it reads, and says what it went past.
    with pytest.warns(UserWarning):
        forced = velk.read_curves(igc, 257, velk.GC_CODE_RANGE, table="gc", force=True)
    assert forced.shape == (3, 257)
    # A file coarser than the table reads, with a word.
    with pytest.warns(UserWarning):
        velk.read_curves(ramp, 1024, velk.GC_CODE_RANGE)
    with pytest.raises(ValueError):
        velk.read_curves(ramp, 1024, 2000)


def test_a_cal_file_names_the_table_given_by_keyword():
    ramp = np.tile(np.linspace(0, 1023, 16).astype(np.uint32), (3, 1))
    text = velk.write_curves(ramp, "cal", 2000, table="gc")
    assert 'FEATURE_TYPE "8"' in text
    assert 'FEATURE_TYPE "7"' in velk.write_curves(curves=ramp, format="cal", table="igc")


def test_a_gamma_table_is_not_written_as_inverse_gamma_by_default():
    # With neither the table nor its range, a default range would label a
    # gamma table as the inverse-gamma one, which the import then refuses.
    ramp = np.tile(np.linspace(0, 1023, 16).astype(np.uint32), (3, 1))
    with pytest.raises(ValueError, match="table="):
        velk.write_curves(ramp, "cal")
    text = velk.write_curves(ramp, "cal", table="gc")
    assert 'CODE_RANGE "1023"' in text and 'FEATURE_TYPE "8"' in text
    assert np.array_equal(velk.read_curves(text, 16, velk.GC_CODE_RANGE), ramp)


def test_a_cal_file_without_a_description_describes_its_codes():
    ramp = np.tile(np.linspace(0, 1023, 16).astype(np.uint32), (3, 1))
    text = velk.write_curves(ramp, "cal", table="gc")
    assert 'DESCRIPTOR "codes 0 to 1023"' in text.splitlines()
    text = velk.write_curves(ramp, "cal", table="gc", description="warm")
    assert 'DESCRIPTOR "warm, codes 0 to 1023"' in text.splitlines()
