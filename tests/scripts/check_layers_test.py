#!/usr/bin/env python3
"""scripts/check-layers on small source trees: a clean tree passes, each fault is named.

Usage: check_layers_test.py PATH_OF_CHECK_LAYERS
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None  # set from the command line

# Two modules, `low` below `high`, and a shell library over `high`.
CLEAN = {
    "src/low/CMakeLists.txt": "velmora_module(low)\n",
    "src/low/low.h": "#pragma once\n#include <string>\n",
    "src/low/low.cpp": '#include "low/low.h"\n#include <curl/curl.h>\n',
    "src/high/CMakeLists.txt": "velmora_module(high DEPS velmora_low)\n",
    "src/high/high.h": "#pragma once\n#include <low/low.h>\n",
    "src/high/high.cpp": '#include "high/high.h"\n#include "low/low.h"\n',
    "src/packs/CMakeLists.txt": "velmora_module(packs_store SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/store/store.cpp\n"
                                "               DEPS velmora_low)\n",
    "src/packs/store/store.h": "#pragma once\n",
    "src/packs/store/store.cpp": '#include "packs/store/store.h"\n#include <low/low.h>\n',
    "src/shell/CMakeLists.txt": "add_library(velmora_page STATIC page.cpp)\n"
                                "target_link_libraries(velmora_page PUBLIC velmora_high)\n",
    "src/shell/config.h": "#pragma once\n",
    "src/shell/page.h": "#pragma once\n",
    "src/shell/page.cpp": '#include "shell/page.h"\n#include "shell/config.h"\n#include <high/high.h>\n',
    "tests/CMakeLists.txt": "add_library(support STATIC support/fake.cpp)\nadd_subdirectory(low)\n",
    "tests/support/fake.cpp": "int fake;\n",
    "tests/low/CMakeLists.txt": "velmora_test(low_tests SOURCES low_test.cpp DEPS velmora_low)\n",
    "tests/low/low_test.cpp": "int low_test;\n",
    "tests/page/CMakeLists.txt": "foreach(name home)\n  add_test(NAME page.${name} COMMAND node ${name}.test.mjs)\nendforeach()\n",
    "tests/page/home.test.mjs": "",
}

# Each change to the clean tree and the fault line it must give (None: passes).
CASES = [
    ("clean tree", {}, None),
    ("quoted include of an unlinked module",
     {"src/low/low.cpp": '#include "high/high.h"\n'},
     'src/low/low.cpp:1: module `low` includes "high/high.h" of module `high` without linking velmora_high'),
    ("angle-bracket include of an unlinked module",
     {"src/low/low.h": "#pragma once\n#include <string>\n#include <high/high.h>\n"},
     "src/low/low.h:3: module `low` includes <high/high.h> of module `high` without linking velmora_high"),
    ("angle-bracket include from a module of named sources",
     {"src/packs/store/store.cpp": "#include <high/high.h>\n"},
     "src/packs/store/store.cpp:1: module `packs_store` includes <high/high.h> of module `high` "
     "without linking velmora_high"),
    ("angle brackets do not look beside the including file",
     {"src/high/high.cpp": "#include <high.h>\n", "src/low/low.cpp": "#include <high.h>\n"},
     None),
    ("source file in a folder no module declares",
     {"src/stray/stray.cpp": "int stray;\n"},
     "src/stray/stray.cpp: no module or shell target owns this file"),
    ("header in a folder no module declares",
     {"src/stray/stray.h": "#pragma once\n"},
     "src/stray/stray.h: no module or shell target owns this file"),
    ("source file beside named sources but not named",
     {"src/packs/store/extra.cpp": "int extra;\n"},
     "src/packs/store/extra.cpp: no module or shell target owns this file"),
    ("shell source file no target compiles",
     {"src/shell/dialog.cpp": "int dialog;\n"},
     "src/shell/dialog.cpp: no module or shell target owns this file"),
    ("namespace of another folder",
     {"src/low/low.cpp": "namespace velmora::high {\nint low;\n}  // namespace velmora::high\n"},
     "src/low/low.cpp:1: namespace `velmora::high` in a file of `velmora::low`"),
    ("root namespace in a module",
     {"src/packs/store/store.h": "#pragma once\nnamespace velmora {\nstruct Pack {};\n}\n"},
     "src/packs/store/store.h:2: namespace `velmora` in a file of `velmora::packs`"),
    ("own, nested and forward-declaring namespaces",
     {"src/high/high.h": "#pragma once\nnamespace velmora::low {\nstruct Low;  // ahead\n}\n"
                         "namespace velmora::high {\nnamespace detail {}\n}\n",
      "src/packs/store/store.cpp": "namespace velmora::packs::store {\n}\n"},
     None),
    ("test source no CMakeLists names",
     {"tests/low/other_test.cpp": "int other;\n"},
     "tests/low/other_test.cpp: no CMakeLists.txt of tests/ builds this file"),
    ("script test no CMakeLists runs",
     {"tests/page/homepage.test.mjs": ""},
     "tests/page/homepage.test.mjs: no CMakeLists.txt of tests/ runs this file"),
    ("module including a whole-shell header",
     {"src/high/high.cpp": '#include "shell/config.h"\n'},
     "src/high/high.cpp:1: module `high` includes \"shell/config.h\""),
]


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for title, change, fault in CASES:
            with self.subTest(title), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**CLEAN, **change})
                run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                if fault is None:
                    self.assertEqual(run.returncode, 0, run.stdout)
                    self.assertIn("every file owned", run.stdout)
                else:
                    self.assertEqual(run.returncode, 1, run.stdout)
                    lines = run.stdout.splitlines()
                    self.assertTrue(lines[0].startswith(fault), run.stdout)
                    self.assertEqual(lines[1:], ["1 layer fault(s)"], run.stdout)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
