#!/usr/bin/python3
"""package_test.py: what scripts/package built, checked as a user's system would meet it.

    package_test.py DEB_OR_ZIP_FOLDER [PackageTest.test_<name> | InstalledProgramTest.test_<name> ...]

The Debian package: its files and dependencies, the desktop entry (desktop-file-validate), the
AppStream metainfo (appstreamcli), the icons; the program unpacked from it plays through
/usr/bin/nalvo and finds its GTK module beside its own file. The Windows zip: the stripped
program and the readme, which Windows' Notepad reads in both languages."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
from harness import Session, XClient  # noqa: E402
import menu_box_test  # noqa: E402
import script_main  # noqa: E402
import sendto_test  # noqa: E402

FOLDER = ""  # where scripts/package wrote, from the command line
DEB = "nalvo_1.20_amd64.deb"
ZIP = "nalvo_1.20_windows.zip"
FAILED = "再生に失敗しました。\n対応しているファイルを指定して下さい。"
# The runtime parts the program loads by name, which no library link makes a dependency.
RUNTIME = ["gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good", "sf2-soundfont-gm",
           "fonts-japanese-gothic"]


def run(argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kw).stdout


class Unpacking:
    """The package unpacked into a folder of the test's own."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="nalvo-package.")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.shots = None

    def unpacked(self):
        deb = os.path.join(FOLDER, DEB)
        self.assertTrue(os.path.exists(deb), "no package at %s" % deb)
        root = os.path.join(self.dir, "root")
        run(["dpkg-deb", "-x", deb, root])
        return deb, root


class PackageTest(Unpacking, unittest.TestCase):
    """What the package and the zip hold, as tools read them."""

    def test_files_links_and_dependencies(self):
        deb, root = self.unpacked()
        program = os.path.join(root, "usr/lib/nalvo/nalvo_120")
        self.assertTrue(os.access(program, os.X_OK))
        for module in ["nalvo_120-gtk.so", "nalvo_120-midi.so"]:
            self.assertTrue(os.path.isfile(os.path.join(root, "usr/lib/nalvo", module)), module)
        # A relative link, so that it holds wherever the tree is unpacked.
        self.assertEqual(os.readlink(os.path.join(root, "usr/bin/nalvo")), "../lib/nalvo/nalvo_120")
        for path in ["usr/share/applications/nalvo.desktop",
                     "usr/share/metainfo/io.github.nalvo.nalvo.metainfo.xml",
                     "usr/share/man/man1/nalvo.1.gz"]:
            self.assertTrue(os.path.isfile(os.path.join(root, path)), path)

        depends = run(["dpkg-deb", "-f", deb, "Depends"])
        alternatives = [set(re.sub(r"\(.*?\)", "", a).strip() for a in d.split("|"))
                        for d in depends.split(",")]
        names = set().union(*alternatives)
        # Computed from the libraries the program and the modules link; Debian 13 renamed some
        # for their 64-bit time_t ("t64").
        for library in ["libgstreamer1.0-0", "libfluidsynth3", "libglib2.0-0", "libgtk-3-0",
                        "libx11-6"]:
            self.assertTrue({library, library + "t64"} & names, "%s in %s" % (library, depends))
        # Each runtime part is required, or one of its providers is.
        for part in RUNTIME:
            self.assertTrue(any(part in a for a in alternatives), "%s in %s" % (part, depends))

    def test_desktop_entry_metainfo_and_icons_validate(self):
        _, root = self.unpacked()
        entry = os.path.join(root, "usr/share/applications/nalvo.desktop")
        self.assertEqual(run(["desktop-file-validate", entry]), "")
        with open(entry, encoding="utf-8") as f:
            keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(keys["Exec"], "/usr/bin/nalvo %f")
        self.assertEqual(keys["NoDisplay"], "true")
        self.assertEqual(keys["Icon"], "nalvo")
        types = keys["MimeType"].split(";")
        for t in ["audio/midi", "audio/x-wav", "audio/mpeg", "audio/x-vorbis+ogg", "audio/flac"]:
            self.assertIn(t, types)

        # validate-tree also checks that the metainfo's launchable and icon are in the tree.
        for argv in (["appstreamcli", "validate", "--no-net",
                      os.path.join(root, "usr/share/metainfo/io.github.nalvo.nalvo.metainfo.xml")],
                     ["appstreamcli", "validate-tree", "--no-net", root]):
            with self.subTest(check=argv[1]):
                result = subprocess.run(argv, capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        for size in (16, 32, 48):
            with open(os.path.join(root, "usr/share/icons/hicolor/%dx%d/apps/nalvo.png"
                                   % (size, size)), "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", head[16:24]), (size, size))

    def test_windows_zip_holds_the_stripped_program_and_the_readme(self):
        path = os.path.join(FOLDER, ZIP)
        self.assertTrue(os.path.exists(path), "no zip at %s" % path)
        with zipfile.ZipFile(path) as z:
            self.assertEqual(sorted(z.namelist()), ["nalvo_120.exe", "readme.txt"])
            exe = z.read("nalvo_120.exe")
            readme = z.read("readme.txt")

        # PE32 for i386, GUI subsystem, and stripped: no COFF symbols.
        self.assertEqual(exe[:2], b"MZ")
        pe = struct.unpack_from("<I", exe, 0x3C)[0]
        self.assertEqual(exe[pe:pe + 4], b"PE\0\0")
        machine, _, _, _, symbols = struct.unpack_from("<HHIII", exe, pe + 4)
        self.assertEqual(machine, 0x14C)
        self.assertEqual(symbols, 0)
        optional = pe + 24
        self.assertEqual(struct.unpack_from("<H", exe, optional)[0], 0x10B)  # PE32
        self.assertEqual(struct.unpack_from("<H", exe, optional + 68)[0], 2)  # GUI

        # Notepad reads UTF-8 by its byte order mark; every line ends in CR LF.
        self.assertTrue(readme.startswith(b"\xef\xbb\xbf"))
        self.assertNotIn(b"\n", readme.replace(b"\r\n", b""))
        text = readme.decode("utf-8")
        self.assertIn("「送る」", text)
        self.assertIn("Send To", text)
        # The licence, in both languages, and its terms whole: they travel with the program.
        self.assertIn("MIT ライセンス", text)
        self.assertIn("MIT licence", text)
        self.assertIn("Permission is hereby granted, free of charge", text)


class InstalledProgramTest(Unpacking, unittest.TestCase):
    """The program unpacked from the package, on a private desktop."""

    # The e2e harness's tools for the boxes and the first-run offer.
    shown = menu_box_test.MenuBoxTest.shown
    session = sendto_test.SendToTest.session
    box = sendto_test.SendToTest.box
    offer = sendto_test.SendToTest.offer

    def test_the_unpacked_program_plays_through_its_link_and_shows_boxes_with_its_module(self):
        _, root = self.unpacked()
        nalvo = os.path.join(root, "usr/bin/nalvo")
        tone = os.path.join(self.dir, "tone.wav")
        with wave.open(tone, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(22050)
            w.writeframes(b"\x00\x10\x00\xf0" * 11025)  # one second of a loud square wave
        tune = os.path.join(self.dir, "tune.mid")
        track = b"\x00\x90\x3c\x64\x60\x80\x3c\x00\x00\xff\x2f\x00"  # a beat of middle C
        with open(tune, "wb") as f:
            f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) +
                    b"MTrk" + struct.pack(">I", len(track)) + track)
        broken = os.path.join(self.dir, "broken.mid")
        with open(broken, "wb") as f:
            f.write(b"this is no media file\n" * 8)

        with Session(tray="none") as s:
            # Each plays to its end with no message: the MIDI module too lies beside the program.
            for path in (tone, tune):
                p = s.start_program([nalvo, path])
                self.assertEqual(p.wait(30), 0, p.stderr())
                self.assertEqual(p.stderr(), "")

            # The message box is GTK's: the program, started through the link, found the module
            # beside its own file in usr/lib/nalvo, not beside the link.
            p = s.start_program([nalvo, broken])
            x = XClient(s.display)
            s.wait_for(lambda: any(x.text(w["id"]) == FAILED for w in s.windows()
                                   if not w["ancestors"]), what="the failure message box")
            # The error channel's one line, and nothing else: the box is on the screen.
            self.assertRegex(p.stderr(), r'\Aerr:winmm: open "%s": not a media file \(.*\)\n\Z'
                             % re.escape(broken))
            s.key("Return")
            self.assertEqual(p.wait(20), 0)

    def test_send_to_from_the_installed_program_points_at_it(self):
        _, root = self.unpacked()
        s = self.session(tray="sni")
        p = self.offer(s, [os.path.join(root, "usr/bin/nalvo")], "Return")
        self.box(s, sendto_test.ADDED)
        s.key("Return")
        self.assertEqual(p.wait(30), 0, p.stderr())

        # The program's own file, whichever way it was started: the link's target.
        program = os.path.realpath(os.path.join(root, "usr/lib/nalvo/nalvo_120"))
        fields, out = sendto_test.lnkinfo(self.link)
        self.assertEqual(fields.get("Local path"), program, out)
        with open(self.entry, encoding="utf-8") as f:
            mine = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(mine["Exec"], program + " %f")
        # It stands in for the installed entry, so it offers the same types.
        with open(os.path.join(root, "usr/share/applications/nalvo.desktop"), encoding="utf-8") as f:
            installed = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(mine["MimeType"], installed["MimeType"])


if __name__ == "__main__":
    script_main.main(__doc__, setting="FOLDER")
