# The package as an editor and help() see it: its stubs name what the module
# has, and everything public carries a docstring.
import ast
import os
import pydoc

import velk


def stub_names():
    path = os.path.join(os.path.dirname(velk.__file__), "__init__.pyi")
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    classes, top = {}, set()
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            classes[node.name] = {
                b.name if isinstance(b, ast.FunctionDef) else b.target.id
                for b in node.body
                if isinstance(b, (ast.FunctionDef, ast.AnnAssign))
            } - {"__init__"}
        elif isinstance(node, ast.FunctionDef):
            top.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            top.add(node.target.id)
    return classes, top


def test_the_stubs_name_what_the_module_has():
    classes, top = stub_names()
    assert set(velk.__all__) == set(classes) | top
    for name, members in classes.items():
        cls = getattr(velk, name)
        if name == "Error":
            continue
        public = {a for a in dir(cls) if not a.startswith("_")}
        assert public == members, name


def test_help_describes_every_class():
    for name in velk.__all__:
        obj = getattr(velk, name)
        if callable(obj):
            assert obj.__doc__, name
    text = pydoc.render_doc(velk.Panel, renderer=pydoc.plaintext)
    assert "combine=True" in text and "class Panel" in text
    assert velk.Panel.__module__ == "velk"
