#!/usr/bin/env python3
"""The README's commands in a fresh clone, with cmake, ctest and npm stood in for by fakes
that record their arguments: `./scripts/run` then `./scripts/test` builds and runs the
tests, and no ctest of scripts/test or .ci/run passes when it finds no test.

Usage: newcomer_commands_test.py SOURCE_DIR
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SOURCE = None  # set from the command line

# Each fake appends a line of its name and arguments (separated by US) and succeeds.
FAKE = """#!/bin/sh
{ printf '%s' "${0##*/}"; for arg in "$@"; do printf '\\037%s' "$arg"; done; echo; } >> "$FAKE_LOG"
"""


def executable(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class Clone:
    """The README's scripts in a folder of their own; the tools on PATH are fakes."""

    def __init__(self, root):
        self.root = root
        self.log = os.path.join(root, "calls.log")
        for script in ("scripts/run", "scripts/test", ".ci/run"):
            os.makedirs(os.path.dirname(os.path.join(root, script)), exist_ok=True)
            shutil.copy2(os.path.join(SOURCE, script), os.path.join(root, script))
        os.makedirs(os.path.join(root, "tests/page"))
        shutil.copy2(os.path.join(SOURCE, "tests/page/package.json"), os.path.join(root, "tests/page"))
        for fake in ("scripts/install-deps", "scripts/check-format", "build/velmora-launcher",
                     "bin/cmake", "bin/ctest", "bin/npm", "bin/xvfb-run"):
            executable(os.path.join(root, fake), FAKE)

    def run(self, script):
        env = dict(os.environ, FAKE_LOG=self.log, DISPLAY=":fake", CI="true",
                   PATH=os.path.join(self.root, "bin") + os.pathsep + os.environ["PATH"])
        subprocess.run(["sh", os.path.join(self.root, script)], cwd=self.root, env=env, check=True,
                       stdin=subprocess.DEVNULL)

    def calls(self):
        with open(self.log) as log:
            return [line.rstrip("\n").split("\037") for line in log]


def cached_options(calls, build_dir):
    """The -D values a CMake cache holds after these configure calls: each call keeps what it does not set."""
    cache = {}
    for call in calls:
        if call[0] == "cmake" and "-B" in call and call[call.index("-B") + 1] == build_dir:
            for arg in call:
                if arg.startswith("-D") and "=" in arg:
                    key, value = arg[2:].split("=", 1)
                    cache[key] = value
    return cache


class NewcomerCommands(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.clone = Clone(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def test_run_then_test_leaves_the_tests_on_in_build(self):
        self.clone.run("scripts/run")
        self.clone.run("scripts/test")
        # CMake's default is on: only an explicit OFF left in the cache turns them off.
        self.assertNotEqual(cached_options(self.clone.calls(), "build").get("VELMORA_BUILD_TESTS", "ON"), "OFF")

    def test_every_ctest_fails_when_it_finds_no_test(self):
        for script in ("scripts/test", ".ci/run"):
            with self.subTest(script=script):
                if os.path.exists(self.clone.log):
                    os.remove(self.clone.log)
                self.clone.run(script)
                ctests = [call for call in self.clone.calls() if call[0] == "ctest"]
                self.assertTrue(ctests)
                for call in ctests:
                    self.assertIn("--no-tests=error", call, call)


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main()
