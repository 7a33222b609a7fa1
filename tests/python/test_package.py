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


def runtime_parameters(doc):
    """The parameter names of pybind11's signature line `name(a: T, *, b: U = 1) -> R`,
    '*' standing for the start of the keyword-only ones."""
    line = doc.splitlines()[0]
    inner = line[line.index("(") + 1:line.rindex(") ->")]
    names, depth, quote, start = [], 0, None, 0
    for i, ch in enumerate(inner + ","):
        if quote:
            quote = None if ch == quote else quote
        elif ch in "'\"":
            quote = ch
        elif ch in "[(":
            depth += 1
        elif ch in "])":
            depth -= 1
        elif ch == "," and depth == 0:
            part = inner[start:i].strip()
            if part:
                names.append(part.split(":")[0].split("=")[0].strip())
            start = i + 1
    return [n for n in names if n != "self"]


def stub_parameters(node):
    a = node.args
    names = [x.arg for x in a.posonlyargs + a.args if x.arg != "self"]
    if a.kwonlyargs:
        names += ["*"] + [x.arg for x in a.kwonlyargs]
    return names


def test_the_stubs_take_the_parameters_the_module_takes():
    # A stub an editor or type checker cannot load (mypy stops at a duplicate
    # parameter) or that names a keyword the call refuses misleads every
    # caller, so each stub is compiled and its parameters set beside the
    # runtime's signature.
    path = os.path.join(os.path.dirname(velk.__file__), "__init__.pyi")
    with open(path, encoding="utf-8") as f:
        source = f.read()
    compile(source, path, "exec")
    checked = 0
    for node in ast.parse(source).body:
        owners = [(node.name, getattr(velk, node.name), node.body)] \
            if isinstance(node, ast.ClassDef) else [("", velk, [node])]
        for owner_name, owner, body in owners:
            for fn in body:
                if not isinstance(fn, ast.FunctionDef):
                    continue
                if any(isinstance(d, ast.Name) and d.id == "property"
                       for d in fn.decorator_list):
                    continue
                runtime = getattr(owner, fn.name)
                if not (runtime.__doc__ or "").startswith(fn.name + "("):
                    continue  # not a pybind11 function (Error's constructor)
                where = f"{owner_name}.{fn.name}".lstrip(".")
                assert stub_parameters(fn) == runtime_parameters(runtime.__doc__), where
                checked += 1
    assert checked > 0
