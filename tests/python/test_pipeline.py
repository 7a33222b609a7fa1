# A calibration pipeline end to end: a mode's gamma table read as an array,
# one channel scaled, the mode saved as a new app mode (a dry run first),
# and the result read back through the package and through velkcal.
import gc
import os
import shutil
import subprocess
import sys

import numpy as np

import velk
from conftest import USER, Tree

NAME = "sRGB warm"


def scaled(table, channel, factor):
    out = table.astype(np.float64)
    out[channel] = np.clip(np.rint(out[channel] * factor), 0, velk.GC_CODE_RANGE)
    return out.astype(np.uint32)


def test_retuned_gamma_is_saved_and_reads_back(tree, tmp_path):
    # The reference: the same mode saved unchanged by velkcal itself, so that
    # velkcal's diff sets the two side by side under one id.
    reference = Tree(tmp_path / "reference")
    shutil.copytree(tree.root, reference.root)
    status, _, err = reference.velkcal(
        "user", "save", "--panel", "demo", "--mode", "1", "--from", "generic",
        "--name", NAME)
    assert status == 0, err

    panel = velk.Panel("demo", root=tree.root)
    mode = panel.display_mode(1, "generic")
    gamma = mode.gamma
    del panel
    gc.collect()
    assert gamma.shape == (3, 1024) and gamma.dtype == np.uint32
    retuned = scaled(gamma, 0, 0.9)
    largest = int(np.max(np.abs(retuned[0].astype(np.int64) - gamma[0])))
    assert largest > 0

    user = velk.UserFile("demo", root=tree.root)
    before = tree.snapshot()
    new_id = user.save(mode, NAME, gamma=retuned, dry_run=True)
    gc.collect()
    assert tree.snapshot() == before, "a dry run wrote"
    assert new_id == 2001
    assert user.save(mode, NAME, gamma=retuned) == new_id
    gc.collect()

    # Through the package.
    listed = user.list()
    assert [m["mode_id"] for m in listed["modes"]] == [2000, 2001]
    assert listed["modes"][1]["name"] == NAME
    saved = velk.CalibrationFile(USER, root=tree.root).mode(new_id)
    assert np.array_equal(saved.gamma, retuned)
    assert np.array_equal(saved.inverse_gamma, mode.inverse_gamma)
    kept = [(f.feature_type, f.data.tobytes()) for f in mode.features if f.feature_type != 8]
    assert [(f.feature_type, f.data.tobytes()) for f in saved.features if f.feature_type != 8] == kept

    # Through velkcal: the user file checks, and the diff names the channel
    # and the amount.
    status, doc = tree.velkcal_json("check", "--panel", "demo")
    assert status == 0
    user_report = [f for f in doc["files"] if f["kind"] == "user"][0]
    assert user_report["findings"] == []
    status, doc = tree.velkcal_json(
        "diff", reference.host(USER), tree.host(USER), rooted=False)
    assert status == 1
    assert doc["counts"]["changed"] == 1
    (changed,) = doc["modes"]
    assert changed["mode_id"] == new_id
    (feature,) = changed["features"]
    assert feature["feature_type"] == 8
    by_name = {c["name"]: c for c in feature["channels"]}
    assert abs(by_name["R"]["largest"]) == largest
    assert by_name["G"]["differing"] == 0 and by_name["B"]["differing"] == 0


def test_the_example_script_is_the_pipeline(tree):
    script = os.environ["VELK_PYTHON_EXAMPLE"]
    args = [sys.executable, script, "--root", tree.root, "--panel", "demo",
            "--mode", "1", "--channel", "G", "--scale", "0.8", "--name", NAME]
    before = tree.snapshot()
    r = subprocess.run(args + ["--dry-run"], capture_output=True, text=True, check=False)
    assert r.returncode == 0, r.stderr
    assert "would save" in r.stdout
    assert tree.snapshot() == before
    r = subprocess.run(args, capture_output=True, text=True, check=False)
    assert r.returncode == 0, r.stderr
    assert "read back: the saved gamma table is the retuned one" in r.stdout
    status, doc = tree.velkcal_json("user", "list", "--panel", "demo")
    assert [m["name"] for m in doc["modes"]] == ["My warm sRGB", NAME]
    # A second run is refused by the storage (the name is taken), and
    # writes nothing.
    after = tree.snapshot()
    r = subprocess.run(args, capture_output=True, text=True, check=False)
    assert r.returncode != 0 and "refused" in r.stderr
    assert tree.snapshot() == after
