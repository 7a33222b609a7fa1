# The package's tests run against the build tree: PYTHONPATH names the
# package's build directory, VELKCAL the velkcal it is compared with and
# VELK_EXAMPLE_DIR the example device tree.
import gc
import json
import os
import shutil
import subprocess

import pytest

VELKCAL = os.environ.get("VELKCAL", "velkcal")
EXAMPLE_DIR = os.environ.get("VELK_EXAMPLE_DIR", "")

GENERIC = "/vendor/etc/velk_calib_data_demo.xml"
FACTORY = "/mnt/vendor/persist/display/velk_calib_data_demo.xml"
USER = "/data/vendor/display/disp_user_calib_data_demo.xml"


def child_env():
    """The environment of a program the tests start: without the sanitizer
    runtime preloaded into the interpreter, which a program built with its
    own runtime refuses, nor the interpreter's sanitizer options (leak
    checking off), so that the program's leaks still count."""
    env = dict(os.environ)
    if env.get("VELK_CHILD_DROP_PRELOAD"):
        env.pop("LD_PRELOAD", None)
        env.pop("ASAN_OPTIONS", None)
    return env


@pytest.fixture(autouse=True)
def collect_garbage():
    """Every test starts and ends with a full collection, so that an object
    freed too early or an array pointing into a freed record shows (under
    ASan) at the test that caused it."""
    gc.collect()
    yield
    gc.collect()


class Tree:
    """A copy of the example device tree in a temporary directory."""

    def __init__(self, root):
        self.root = str(root)

    def host(self, device_path):
        return os.path.join(self.root, device_path.lstrip("/"))

    def read(self, device_path):
        with open(self.host(device_path), "rb") as f:
            return f.read()

    def write(self, device_path, content):
        path = self.host(device_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode())

    def snapshot(self):
        """Every file of the tree with its bytes."""
        files = {}
        for dirpath, _, names in os.walk(self.root):
            for n in names:
                p = os.path.join(dirpath, n)
                with open(p, "rb") as f:
                    files[os.path.relpath(p, self.root)] = f.read()
        return files

    def velkcal(self, *args, rooted=True):
        """velkcal with --root set to the tree (unless not `rooted`):
        (status, stdout, stderr)."""
        r = subprocess.run(
            [VELKCAL, *args] + (["--root", self.root] if rooted else []),
            capture_output=True,
            text=True,
            check=False,
            env=child_env(),
        )
        return r.returncode, r.stdout, r.stderr

    def velkcal_json(self, *args, rooted=True):
        status, out, _ = self.velkcal(*args, "--json", rooted=rooted)
        return status, json.loads(out)


@pytest.fixture
def tree(tmp_path):
    assert EXAMPLE_DIR, "VELK_EXAMPLE_DIR names the example device tree"
    shutil.copytree(EXAMPLE_DIR, tmp_path / "root")
    return Tree(tmp_path / "root")
