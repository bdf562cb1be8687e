#!/usr/bin/env python3
"""The README's commands in a fresh clone, with cmake, ctest and npm stood in for by fakes
that record their arguments: `./scripts/run` then `./scripts/test` builds and runs the
tests, no ctest of scripts/test or .ci/run passes when it finds no test, .ci/run fails
when the tests leave anything in their temporary folder, and its sanitizer build is the
"sanitize" preset.

Usage: newcomer_commands_test.py SOURCE_DIR
"""
import json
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

# A ctest that also leaves a folder in its temporary folder when its arguments hold the word
# FAKE_LEAVE_AFTER (a build folder's name).
LEAVING_CTEST = FAKE + """if [ -n "${FAKE_LEAVE_AFTER:-}" ]; then
  case " $* " in *" $FAKE_LEAVE_AFTER "*) mkdir "${TMPDIR:-/tmp}/velmora-test-left" ;; esac
fi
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
        for script in ("scripts/run", "scripts/test", ".ci/run", "CMakePresets.json"):
            os.makedirs(os.path.dirname(os.path.join(root, script)), exist_ok=True)
            shutil.copy2(os.path.join(SOURCE, script), os.path.join(root, script))
        os.makedirs(os.path.join(root, "tests/page"))
        shutil.copy2(os.path.join(SOURCE, "tests/page/package.json"), os.path.join(root, "tests/page"))
        for fake in ("scripts/install-deps", "scripts/check-format", "build/velmora-launcher",
                     "bin/cmake", "bin/npm", "bin/xvfb-run"):
            executable(os.path.join(root, fake), FAKE)
        executable(os.path.join(root, "bin/ctest"), LEAVING_CTEST)

    def run(self, script):
        subprocess.run(["sh", os.path.join(self.root, script)], cwd=self.root, env=self.env(), check=True,
                       stdin=subprocess.DEVNULL)

    def attempt(self, script, **env):
        """The script's run with these variables added, passed or not."""
        return subprocess.run(["sh", os.path.join(self.root, script)], cwd=self.root, env=self.env(**env),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)

    def env(self, **added):
        return dict(os.environ, FAKE_LOG=self.log, DISPLAY=":fake", CI="true",
                    PATH=os.path.join(self.root, "bin") + os.pathsep + os.environ["PATH"], **added)

    def calls(self):
        with open(self.log) as log:
            return [line.rstrip("\n").split("\037") for line in log]


def configure_preset(name):
    """The configure preset of CMakePresets.json named so: its build folder (relative) and its cache values."""
    with open(os.path.join(SOURCE, "CMakePresets.json")) as presets:
        preset = next(p for p in json.load(presets)["configurePresets"] if p["name"] == name)
    return preset["binaryDir"].removeprefix("${sourceDir}/"), preset.get("cacheVariables", {})


def cached_options(calls, build_dir):
    """The -D values a CMake cache holds after these configure calls: each call keeps what it does not set."""
    cache = {}
    for call in calls:
        preset = configure_preset(call[call.index("--preset") + 1]) if "--preset" in call else None
        if preset and preset[0] == build_dir:
            cache.update(preset[1])
        if (preset and preset[0] == build_dir) or ("-B" in call and call[call.index("-B") + 1] == build_dir):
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

    def test_the_sanitizer_pass_builds_and_tests_the_sanitize_preset(self):
        self.clone.run(".ci/run")
        calls = self.clone.calls()
        folder, options = configure_preset("sanitize")
        self.assertEqual(cached_options(calls, "build-sanitize"), options)
        self.assertIn(["cmake", "--build", folder], calls)
        sanitized = [call for call in calls if call[0] == "ctest" and "no-sanitize" in call]
        self.assertEqual([call[call.index("--test-dir") + 1] for call in sanitized], [folder])

    def test_anything_the_tests_leave_in_their_temporary_folder_fails_ci(self):
        # The build folder of the ctest that leaves a folder ("" for none), and whether CI passes.
        cases = [("", True), ("build", False), ("build-sanitize", False)]
        for leaving, passes in cases:
            with self.subTest(leaving=leaving):
                outer = tempfile.mkdtemp(dir=self.folder.name)
                ran = self.clone.attempt(".ci/run", FAKE_LEAVE_AFTER=leaving, TMPDIR=outer)
                self.assertEqual(ran.returncode == 0, passes, ran.stderr)
                if not passes:
                    self.assertIn("velmora-test-left", ran.stderr)
                # The tests' folder was one of the run's own, and is gone, whatever the outcome.
                self.assertEqual(os.listdir(outer), [])


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main()
