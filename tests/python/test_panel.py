# A panel through the package, compared with what velkcal prints of the
# same model: the colour modes, every mode's fate and check's findings.
import gc

import numpy as np
import pytest

import velk
from conftest import FACTORY, GENERIC


def expect_modes_as_velkcal(tree, combine):
    args = ["modes", "--panel", "demo"] + (["--combine"] if combine else [])
    _, doc = tree.velkcal_json(*args)
    panel = velk.Panel("demo", root=tree.root, combine=combine)
    gc.collect()
    assert panel.merging == doc["merging"]
    assert panel.warnings == doc["warnings"]
    assert len(panel.modes) == len(doc["modes"])
    for mode, listed in zip(panel.modes, doc["modes"]):
        gc.collect()
        c = listed["color_mode"]
        assert mode.index == listed["index"]
        assert mode.key == (c["gamut"], c["gamma"], c["intent"])
        assert mode.intent_name == c["intent_name"]
        assert mode.asset_names == c["asset_names"]
        assert mode.words == c
        assert mode.source == listed["source"]
        for assets, shown in (
            (mode.hardware_assets, listed["hardware_assets"]),
            (mode.software_assets, listed["software_assets"]),
        ):
            assert [a.summary for a in assets] == shown
            for a, s in zip(assets, shown):
                assert (a.name, a.size, a.enabled) == (s["name"], s["size"], s["enabled"])
                if a.table is not None:
                    t = s["table"]
                    assert a.table.dtype == np.uint32 and a.table.shape[0] == 3
                    assert list(a.table[:, 0]) == t["first"]
                    assert list(a.table[:, -1]) == t["last"]
                    assert a.data.nbytes == a.table.nbytes
                elif "data_size" in s:
                    assert a.data.dtype == np.uint8
                    assert a.data.size == s["data_size"]


@pytest.mark.parametrize("combine", [False, True])
def test_modes_are_velkcals(tree, combine):
    expect_modes_as_velkcal(tree, combine)


# The broken files velkcal's own tests write over the example's generic or
# factory file: the service skips the file, and so does the model.
BROKEN = {
    "empty": b"",
    "cut_short": b'<Calib_Data>\n  <Disp_Modes NumModes="1">\n    <Mode ',
    "malformed": b"<Calib_Data><Disp_Modes NumModes=1/></Calib_Data>\n",
    "root_only": b"<Calib_Data/>\n",
    "rejected_mode": b'<Calib_Data><Disp_Modes NumModes="1"><Mode ModeID="1"/>'
    b"</Disp_Modes></Calib_Data>\n",
    "binary": b"\x02" * (25 * 1024) + b"\0",
}


@pytest.mark.parametrize("which", [GENERIC, FACTORY], ids=["generic", "factory"])
@pytest.mark.parametrize("content", BROKEN.values(), ids=BROKEN.keys())
def test_modes_of_broken_trees_are_velkcals(tree, which, content):
    tree.write(which, content)
    for combine in (False, True):
        expect_modes_as_velkcal(tree, combine)
    panel = velk.Panel("demo", root=tree.root)
    assert len(panel.warnings) == 1
    assert panel.warnings[0].startswith(which + ": the service skips this file: ")
    skipped = [f for f in panel.files if f.path == which]
    assert skipped and skipped[0].state == "unusable" and skipped[0].problem


def test_fates_are_explains(tree):
    for combine in (False, True):
        args = ["explain", "--panel", "demo"] + (["--combine"] if combine else [])
        _, doc = tree.velkcal_json(*args)
        shown = [m for f in doc["files"] for m in f.get("modes", [])]
        panel = velk.Panel("demo", root=tree.root, combine=combine)
        assert [f.details for f in panel.fates] == shown
        assert [f.outcome for f in panel.fates] == [m["outcome"] for m in shown]
        _, text, _ = tree.velkcal(*args)
        for fate in panel.explain():
            assert fate.lines
            for line in fate.lines:
                assert line in text


def test_findings_are_checks(tree):
    # A user mode whose name the format cannot hold gives a finding too.
    _, doc = tree.velkcal_json("check", "--panel", "demo")
    shown = [
        (f["path"], x["line"], x["severity"], x["text"])
        for f in doc["files"]
        for x in f["findings"]
    ]
    findings = velk.Panel("demo", root=tree.root).check()
    assert [(f.file, f.line, f.severity, f.text) for f in findings] == shown
    assert {f.severity for f in findings} == {"warning"}
    assert all(f.file == GENERIC for f in findings)


def test_arrays_outlive_their_panel(tree):
    panel = velk.Panel("demo", root=tree.root, combine=True)
    mode = panel.modes[1]
    asset = mode.asset("PostBlendGC")
    table = asset.table
    data = mode.asset("PostBlendGamut").data
    source = mode.source_mode
    gamma = source.gamma
    feature = source.feature(8).data
    listed = velk.CalibrationFile("/vendor/etc/velk_calib_data_demo.xml",
                                  root=tree.root).modes[1].feature(2).data
    expected = (table.copy(), data.copy(), gamma.copy(), feature.copy(), listed.copy())
    del panel, mode, asset
    gc.collect()
    # The display mode keeps its record; the arrays are their own.
    assert np.array_equal(source.gamma, expected[2])
    del source
    gc.collect()
    junk = [np.full(table.shape, 7, dtype=np.uint32) for _ in range(64)]
    gc.collect()
    assert np.array_equal(table, expected[0])
    assert np.array_equal(data, expected[1])
    assert np.array_equal(gamma, expected[2])
    assert np.array_equal(feature, expected[3])
    assert np.array_equal(listed, expected[4])
    # They are copies: changing one changes nothing the library holds.
    table[:] = 0
    again = velk.Panel("demo", root=tree.root, combine=True)
    assert np.array_equal(again.modes[1].asset("PostBlendGC").table, expected[0])
    del junk


def test_combine_is_for_the_call_only(tree):
    assert velk.Panel("demo", root=tree.root, combine=True).merging
    assert not velk.Panel("demo", root=tree.root).merging


@pytest.mark.parametrize(
    "name, root, words",
    [
        ("demo", "/nonexistent/root", "not a directory"),
        ("nopanel", None, "no generic or factory calibration file"),
        ("../demo", None, "refuses this panel name"),
    ],
)
def test_refused_panels(tree, name, root, words):
    with pytest.raises(velk.Error) as e:
        velk.Panel(name, root=root or tree.root)
    assert words in str(e.value)
    assert words in e.value.reason


def test_names_with_a_nul_are_refused(tree):
    # The library reads names as C strings: "de\0mo" would be panel "de".
    for call in (lambda: velk.Panel("de\0mo", root=tree.root),
                 lambda: velk.UserFile("de\0mo", root=tree.root),
                 lambda: velk.Panel("demo", root=tree.root + "\0x"),
                 lambda: velk.Panel("demo", root=tree.root).display_mode(1, "bogus")):
        with pytest.raises(ValueError):
            call()


def test_calibration_file_is_dumps(tree):
    _, doc = tree.velkcal_json("dump", GENERIC)
    f = velk.CalibrationFile(GENERIC, root=tree.root)
    assert f.kind == "generic"
    assert [m.mode_id for m in f.modes] == [m["mode_id"] for m in doc["modes"]]
    for mode, shown in zip(f.modes, doc["modes"]):
        attrs = mode.attributes
        for k, v in attrs.items():
            assert shown[k] == v, k
        assert [x.feature_type for x in mode.features] == [x["feature_type"] for x in shown["features"]]
        for x, s in zip(mode.features, shown["features"]):
            assert x.data.size == s["data_size"]
            assert x.enabled == (not s["disable"])
            if x.table is not None:
                assert list(x.table[:, 0]) == s["table"]["first"]
                assert list(x.table[:, -1]) == s["table"]["last"]
    with pytest.raises(velk.Error, match="leads out of the root"):
        velk.CalibrationFile("/../../etc/passwd", root=tree.root)
    tree.write("/vendor/etc/broken.xml", BROKEN["cut_short"])
    with pytest.raises(velk.Error) as e:
        velk.CalibrationFile("/vendor/etc/broken.xml", root=tree.root)
    assert e.value.subject == "/vendor/etc/broken.xml"


def test_a_link_out_of_the_root_is_not_followed(tree, tmp_path):
    # The panel and velkcal's dump find the user file unusable when it is a
    # link leading out of the root; reading it alone must not follow the
    # link on the host either.
    import os
    from conftest import USER

    outside = tmp_path / "outside.xml"
    outside.write_bytes(tree.read(USER))
    os.remove(tree.host(USER))
    os.symlink(outside, tree.host(USER))
    status, _, err = tree.velkcal("dump", USER)
    assert status != 0 and "reached through the link" in err
    with pytest.raises(velk.Error, match="reached through the link"):
        velk.CalibrationFile(USER, root=tree.root)
    (user,) = [f for f in velk.Panel("demo", root=tree.root).files if f.kind == "user"]
    assert user.state == "unusable"


def test_calls_from_threads_each_see_their_own_root(tree, tmp_path):
    # Each call sets the library's root for itself and holds the library's
    # lock, so threads reading different trees do not see each other's.
    import shutil
    import threading

    other = tmp_path / "other"
    shutil.copytree(tree.root, other)
    (other / GENERIC.lstrip("/")).unlink()
    counts = {tree.root: len(velk.Panel("demo", root=tree.root, combine=True).modes),
              str(other): len(velk.Panel("demo", root=str(other), combine=True).modes)}
    assert len(set(counts.values())) == 2
    errors = []

    def run(root):
        try:
            for _ in range(20):
                assert len(velk.Panel("demo", root=root, combine=True).modes) == counts[root]
        except Exception as e:  # pylint: disable=broad-except
            errors.append(e)

    threads = [threading.Thread(target=run, args=(r,)) for r in list(counts) * 2]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
