#!/usr/bin/env python3
"""Lists the script API names that no test calls.

Every name a binding file of RigworkCommon/scriptapi registers (its `{"name", ...}` entries:
functions, methods, members and constants) is searched for in the Lua the tests run: the string
literals of the C++ tests and the test scripts under data/. A name counts as having a row when
that Lua calls or reads it (`.name`, `:name`) or names it in a string (dynamic calls such as
`h[name](h)`). The tests that only compare name lists are left out, so a name they hold does
not count.

With --strict a binding file's names are looked for only in the test files that mention the
file's own namespace (`bv.body` for ScriptApiBody.cpp) or whose file name holds its kind (Body):
a name shared by several kinds (getId, getWorldPosition) then needs a row where that kind is
tested.

This is a name search: a name reached only through a generated string shows up as uncovered.

    tools/scriptapi_coverage.py                         every file, uncovered names only
    tools/scriptapi_coverage.py --strict ScriptApiJoint.cpp ScriptApiBody.cpp
    tools/scriptapi_coverage.py --all                   covered names too, with where
"""
import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
BINDINGS = ROOT / "RigworkCommon" / "scriptapi"
# The kind a binding file serves, where its file name does not say it.
KIND_WORDS = {"ScriptApiParts.cpp": ["Interactable", "ScriptedPart"], "ScriptApiShapeCreate.cpp": ["Shape"],
              "ScriptApiInteractableLinks.cpp": ["Interactable"], "ScriptApiUnitHandle.cpp": ["Unit", "Ai"]}
# Tests that hold the registered names as lists to compare, not calls.
NAME_LIST_TESTS = {"ScriptApiNamesTest.cpp", "ClientScriptApiTest.cpp"}

ENTRY = re.compile(r'\{\s*"([A-Za-z_][A-Za-z0-9_]*)"')
NAMESPACE = re.compile(r'register(?:Functions|Constants)\(\s*"(bv\.[A-Za-z0-9_.]+)"')
# C++ string literals: raw strings first, then ordinary ones with escapes.
RAW_STRING = re.compile(r'R"([^(\s]*)\((.*?)\)\1"', re.S)
PLAIN_STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
LINE_COMMENT = re.compile(r"//[^\n]*")


def lua_text_of(path):
    """The Lua a test file runs: the whole file for a script, the string literals of C++."""
    text = path.read_text(errors="replace")
    if path.suffix == ".lua":
        return text
    pieces = [m.group(2) for m in RAW_STRING.finditer(text)]
    text = RAW_STRING.sub(" ", text)
    text = LINE_COMMENT.sub(" ", text)
    # Quoted again, so a literal that is only a name (a call by name from C++) reads as one.
    pieces += ['"' + m.group(1) + '"' for m in PLAIN_STRING.finditer(text)]
    return "\n".join(pieces)


def corpus():
    files = {}
    for path in sorted((ROOT / "tests").rglob("*")):
        if path.suffix in (".cpp", ".h", ".lua") and path.name not in NAME_LIST_TESTS:
            files[path.relative_to(ROOT).as_posix()] = lua_text_of(path)
    for path in sorted((ROOT / "data").rglob("*.lua")):
        if "/test/" in path.as_posix() or path.parent.name == "test":
            files[path.relative_to(ROOT).as_posix()] = lua_text_of(path)
    return files


def registered_names(path):
    text = LINE_COMMENT.sub(" ", path.read_text(errors="replace"))
    names = []
    for match in ENTRY.finditer(text):
        name = match.group(1)
        if not name.startswith("__") and name not in names:
            names.append(name)
    return names, sorted(set(NAMESPACE.findall(text)))


def uses(name):
    return re.compile(r"[.:]" + re.escape(name) + r"(?![A-Za-z0-9_])|[\"']" + re.escape(name) + r"[\"']")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("files", nargs="*", help="binding files (names under RigworkCommon/scriptapi)")
    parser.add_argument("--strict", action="store_true", help="search only the tests naming the file's namespace")
    parser.add_argument("--all", action="store_true", help="list covered names too")
    args = parser.parse_args()

    paths = [BINDINGS / f for f in args.files] if args.files else sorted(BINDINGS.glob("ScriptApi*.cpp"))
    tests = corpus()
    missing_total = 0
    for path in paths:
        if not path.exists():
            print(f"no such binding file: {path.name}", file=sys.stderr)
            return 2
        names, namespaces = registered_names(path)
        if not names:
            continue
        searched = tests
        if args.strict:
            words = KIND_WORDS.get(path.name, [path.stem.replace("ScriptApi", "")])
            searched = {
                f: t
                for f, t in tests.items()
                if any(ns + "." in t or ns + "[" in t for ns in namespaces)
                or any(w.lower() in pathlib.Path(f).name.lower() for w in words)
            }
        missing = []
        for name in names:
            pattern = uses(name)
            where = [f for f, t in searched.items() if pattern.search(t)]
            if not where:
                missing.append(name)
            elif args.all:
                print(f"  {path.name}: {name}: {', '.join(pathlib.Path(w).name for w in where[:4])}")
        missing_total += len(missing)
        if missing:
            print(f"{path.name} ({', '.join(namespaces) or 'no namespace'}): {len(missing)} of {len(names)} without a row")
            for name in missing:
                print(f"  {name}")
    print(f"{missing_total} names without a row")
    return 0


if __name__ == "__main__":
    sys.exit(main())
