#!/usr/bin/env python3
"""`cmake --install BUILD --prefix PREFIX` into a fresh prefix installs the launcher as a
desktop application: the executable under bin/, and under share/ a desktop entry, a hicolor
icon and AppStream metainfo named by the window's application identifier, each accepted by
desktop-file-validate and appstreamcli (offline).

Usage: install_test.py CMAKE SOURCE_DIR BUILD_DIR
"""
import configparser
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

CMAKE = SOURCE = BUILD = None  # set from the command line


def application_id():
    """The identifier the window registers under, as the shell's configuration states it."""
    with open(os.path.join(SOURCE, "src/shell/config.h"), encoding="utf-8") as config:
        return re.search(r'\bidentifier = "([^"]+)"', config.read()).group(1)


def png_size(path):
    with open(path, "rb") as picture:
        head = picture.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def files_below(root):
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, _, names in os.walk(root) for name in names)


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.folder.name, "prefix")
        installed = subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix],
                                   capture_output=True, text=True)
        if installed.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + installed.stdout + installed.stderr)
        cls.id = application_id()
        cls.desktop = os.path.join(cls.prefix, "share/applications", cls.id + ".desktop")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def entry(self):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str  # keys are case-sensitive
        parser.read(self.desktop, encoding="utf-8")
        return parser["Desktop Entry"]

    def test_installs_the_launcher_and_its_desktop_files_only(self):
        self.assertEqual(files_below(self.prefix), sorted([
            "bin/velmora-launcher",
            f"share/applications/{self.id}.desktop",
            f"share/icons/hicolor/256x256/apps/{self.id}.png",
            f"share/metainfo/{self.id}.metainfo.xml",
        ]))

    def test_the_installed_executable_is_the_launcher(self):
        # Without a display the launcher ends at once with its start-up failure.
        home = os.path.join(self.folder.name, "home")
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "XAUTHORITY",
                              "DBUS_SESSION_BUS_ADDRESS")}
        # A runtime folder of its own: no Wayland socket of the session is found there either.
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        started = subprocess.run([os.path.join(self.prefix, "bin/velmora-launcher")], env=env,
                                 capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
        self.assertNotEqual(started.returncode, 0)
        self.assertTrue(started.stderr.startswith("erreur au lancement de l'application webkitgtk: "),
                        started.stderr)

    def test_desktop_entry_is_valid_and_names_what_was_installed(self):
        checked = subprocess.run(["desktop-file-validate", self.desktop], capture_output=True, text=True)
        report = checked.stdout + checked.stderr
        self.assertEqual(checked.returncode, 0, report)
        self.assertNotRegex(report, r"(error|warning):")
        entry = self.entry()
        self.assertEqual(entry.get("Type"), "Application")
        self.assertEqual(entry.get("Name"), "Velmora Launcher")
        self.assertIn("Game", entry.get("Categories", "").split(";"))
        program = entry.get("Exec", "").split()[0]
        self.assertTrue(os.access(os.path.join(self.prefix, "bin", program), os.X_OK), program)

    def test_icon_is_in_the_hicolor_theme_at_its_folders_size(self):
        icon = self.entry().get("Icon")
        self.assertEqual(icon, self.id)
        themed = os.path.join(self.prefix, "share/icons/hicolor")
        found = [(size, os.path.join(themed, size, "apps", icon + ".png")) for size in sorted(os.listdir(themed))]
        found = [(size, path) for size, path in found if os.path.exists(path)]
        self.assertTrue(found)
        for size, path in found:
            width, height = map(int, size.split("x"))
            self.assertEqual(png_size(path), (width, height), path)

    def test_metainfo_is_valid_offline_and_launches_the_desktop_entry(self):
        # validate-tree also checks that the launchable's desktop entry is installed beside it.
        checked = subprocess.run(["appstreamcli", "validate-tree", "--no-net", "--explain", self.prefix],
                                 capture_output=True, text=True, timeout=120)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        metainfo = os.path.join(self.prefix, "share/metainfo", self.id + ".metainfo.xml")
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), self.id)
        self.assertEqual(component.findtext("name"), "Velmora Launcher")
        self.assertEqual([launchable.text for launchable in component.findall("launchable[@type='desktop-id']")],
                         [self.id + ".desktop"])
        self.assertIsNotNone(component.find("content_rating"))
        self.assertEqual(component.findtext("metadata_license"), "CC0-1.0")
        # No licence is claimed for the program that the repository does not state.
        stated = [name for name in os.listdir(SOURCE) if re.match(r"(LICEN[CS]E|COPYING)", name, re.I)]
        self.assertEqual(component.find("project_license") is not None, bool(stated))


if __name__ == "__main__":
    CMAKE, SOURCE, BUILD = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
