# The user file through the library's user storage: what velkcal's `user`
# commands list and do, dry runs that write nothing, and refusals that
# carry the library's words and leave every file as it was.
import os
import re

import numpy as np
import pytest

import velk
from conftest import USER, Tree


def test_list_is_velkcals(tree):
    _, doc = tree.velkcal_json("user", "list", "--panel", "demo")
    listed = velk.UserFile("demo", root=tree.root).list()
    assert listed == {k: doc[k] for k in ("path", "default_mode", "modes")}


CHANGES = [
    ("rename", lambda u, **kw: u.rename(2000, "Renamed", **kw),
     ["user", "rename", "2000", "Renamed"]),
    ("remove", lambda u, **kw: u.remove(2000, **kw), ["user", "remove", "2000"]),
    ("default", lambda u, **kw: u.set_default(2000, **kw), ["user", "default", "2000"]),
]


@pytest.mark.parametrize("change, args", [(c[1], c[2]) for c in CHANGES],
                         ids=[c[0] for c in CHANGES])
@pytest.mark.filterwarnings("ignore:mode 2000 was the default")
def test_changes_are_velkcals(tree, tmp_path, change, args):
    user = velk.UserFile("demo", root=tree.root)
    before = tree.snapshot()
    change(user, dry_run=True)
    assert tree.snapshot() == before, "a dry run wrote"
    change(user)
    by_package = tree.read(USER)
    # velkcal makes the same change on a fresh copy: the same bytes.
    for path, content in before.items():
        tree.write("/" + path, content)
    status, _, err = tree.velkcal(*args, "--panel", "demo")
    assert status == 0, err
    assert tree.read(USER) == by_package


def mode_1(tree):
    return velk.Panel("demo", root=tree.root).display_mode(1, "generic")


def test_refusals_carry_the_librarys_words_and_write_nothing(tree):
    user = velk.UserFile("demo", root=tree.root)
    mode = mode_1(tree)
    before = tree.snapshot()
    refusals = [
        ("save", (mode, "My warm sRGB")),  # the name is taken
        ("rename", (1, "x")),  # not a mode of the file
        ("remove", (2999,)),
        ("set_default", (2999,)),
    ]
    for name, args in refusals:
        for dry_run in (True, False):
            with pytest.raises(velk.Error) as e:
                getattr(user, name)(*args, dry_run=dry_run)
            assert e.value.reason and e.value.subject, name
            assert tree.snapshot() == before, name
    with pytest.raises(velk.Error) as e:
        user.save(mode, "My warm sRGB")
    assert e.value.subject == USER
    assert e.value.status is not None and e.value.status != 0
    # The same words as velkcal's.
    status, _, err = tree.velkcal("user", "save", "--panel", "demo", "--mode", "1",
                                  "--from", "generic", "--name", "My warm sRGB")
    assert status == 1
    assert e.value.reason in err


def test_a_default_naming_no_mode_needs_force(tree):
    user = velk.UserFile("demo", root=tree.root)
    with pytest.raises(velk.Error, match="holds no mode 2999"):
        user.set_default(2999)
    user.set_default(2999, force=True)
    assert user.list()["default_mode"] == 2999


def test_a_missing_directory_is_named(tree):
    os.remove(tree.host(USER))
    os.rmdir(os.path.dirname(tree.host(USER)))
    before = tree.snapshot()
    with pytest.raises(velk.Error) as e:
        velk.UserFile("demo", root=tree.root).save(mode_1(tree), "New")
    assert "does not exist (the library creates no directories)" in e.value.reason
    assert tree.snapshot() == before


def test_an_unreadable_user_file_is_not_changed(tree):
    tree.write(USER, b"<Calib_Data><Disp_Modes NumModes=1/>")
    before = tree.snapshot()
    user = velk.UserFile("demo", root=tree.root)
    with pytest.raises(velk.Error):
        user.list()
    for dry_run in (True, False):
        with pytest.raises(velk.Error, match="not changed"):
            user.save(mode_1(tree), "New", dry_run=dry_run)
        with pytest.raises(velk.Error, match="not changed"):
            user.remove(2000, dry_run=dry_run)
    assert tree.snapshot() == before


@pytest.mark.parametrize(
    "table, error, words",
    [
        (np.zeros((3, 100), np.uint32), ValueError, "1024 entries per channel"),
        (np.zeros((2, 1024), np.uint32), ValueError, "shape (3, N)"),
        (np.zeros((3, 1024, 1), np.uint32), ValueError, "shape (3, N)"),
        (np.zeros(3072, np.uint32), ValueError, "shape (3, N)"),
        (np.zeros((3, 1024), np.float64), TypeError, "integers"),
        (np.full((3, 1024), 1024, np.uint32), ValueError, "outside 0 to 1023"),
        (np.full((3, 1024), -1, np.int64), ValueError, "outside 0 to 1023"),
        (np.full((3, 1024), 2**40, np.int64), ValueError, "outside 0 to 1023"),
        (np.full((3, 1024), 2**63 + 5, np.uint64), ValueError, "9223372036854775813 at"),
        ("not an array", TypeError, "integers"),
    ],
    ids=["short", "two_channels", "three_axes", "flat", "float", "over",
         "negative", "huge", "huge_unsigned", "string"],
)
def test_bad_tables_are_refused_before_anything_is_written(tree, table, error, words):
    user = velk.UserFile("demo", root=tree.root)
    mode = mode_1(tree)
    before = tree.snapshot()
    with pytest.raises(error, match=re.escape(words)):
        user.save(mode, "New", gamma=table)
    assert tree.snapshot() == before


def test_bad_arguments_are_refused(tree):
    user = velk.UserFile("demo", root=tree.root)
    mode = mode_1(tree)
    for name in ("", "x" * 256, "a\0b"):
        with pytest.raises(ValueError):
            user.save(mode, name)
        with pytest.raises(ValueError):
            user.rename(2000, name)
    with pytest.raises(ValueError):
        velk.UserFile("", root=tree.root)
    with pytest.raises(velk.Error, match="refuses this panel name"):
        velk.UserFile("../demo", root=tree.root)
    with pytest.raises(velk.Error, match="not a directory"):
        velk.UserFile("demo", root=tree.host(USER))
    # A mode without a gamma table takes none.
    no_gamma = [m for m in velk.Panel("demo", root=tree.root).files[0].modes
                if m.gamma is None]
    for m in no_gamma:
        with pytest.raises(ValueError, match="no gamma table"):
            user.save(m, "New", gamma=np.zeros((3, 4), np.uint32))


def test_a_saved_table_of_the_limits_reads_back(tree):
    user = velk.UserFile("demo", root=tree.root)
    mode = mode_1(tree)
    igc = np.zeros(mode.inverse_gamma.shape, np.uint16)
    igc[:, -1] = velk.IGC_CODE_RANGE
    gc = np.full(mode.gamma.shape, velk.GC_CODE_RANGE, np.int64)
    new_id = user.save(mode, "Limits", gamma=gc, inverse_gamma=igc, default=True)
    saved = velk.CalibrationFile(USER, root=tree.root).mode(new_id)
    assert np.array_equal(saved.gamma, gc) and np.array_equal(saved.inverse_gamma, igc)
    assert user.list()["default_mode"] == new_id


def test_refusals_print_nothing(tree, capfd):
    # The library's log lines are captured for the reason, not written out.
    for call in (lambda: velk.UserFile("a/b", root=tree.root),
                 lambda: velk.Panel("a/b", root=tree.root),
                 lambda: velk.UserFile("demo", root=tree.root).remove(5),
                 lambda: velk.UserFile("demo", root=tree.root).save(
                     mode_1(tree), "My warm sRGB")):
        with pytest.raises(velk.Error):
            call()
    captured = capfd.readouterr()
    assert captured.out == "" and captured.err == ""


def test_python_code_run_inside_a_call_does_not_let_another_root_in(tree, tmp_path):
    # A table's __array__ runs inside save, with the library's root set to
    # the tree; a thread that gets the GIL meanwhile and starts its own call
    # on another tree must wait, or the first save lands in the other tree
    # (and the second runs under whatever root is left).
    import shutil
    import threading
    import time

    other = Tree(tmp_path / "other")
    shutil.copytree(tree.root, other.root)
    before = other.snapshot()
    mode = velk.Panel("demo", root=tree.root).display_mode(1, "generic")
    gamma = mode.gamma

    class Slow:
        def __init__(self, delay):
            self.delay = delay

        def __array__(self, dtype=None, copy=None):
            time.sleep(self.delay)
            return gamma

    errors = []

    def save(root, name, delay, dry_run):
        try:
            velk.UserFile("demo", root=root).save(mode, name, gamma=Slow(delay), dry_run=dry_run)
        except Exception as e:  # pylint: disable=broad-except
            errors.append(e)

    first = threading.Thread(target=save, args=(tree.root, "first", 0.3, False))
    second = threading.Thread(target=save, args=(other.root, "second", 0.6, True))
    first.start()
    time.sleep(0.1)
    second.start()
    first.join()
    second.join()
    assert not errors
    assert [m["name"] for m in velk.UserFile("demo", root=tree.root).list()["modes"]][-1] == "first"
    assert other.snapshot() == before


def test_removing_the_default_says_so_as_velkcal_does(tree):
    user = velk.UserFile("demo", root=tree.root)
    status, _, err = tree.velkcal("user", "remove", "2000", "--panel", "demo", "--dry-run")
    assert status == 0 and "was the default" in err
    for dry_run in (True, False):
        with pytest.warns(UserWarning, match="2000 was the default"):
            user.remove(2000, dry_run=dry_run)
    assert user.list()["default_mode"] == 2000 and user.list()["modes"] == []
