#!/usr/bin/python3
"""sendto_test.py: the first-run offer of the built program on a private desktop (harness.py).
Started with nothing to play, it shows the notice, then the question, with its icon in the tray;
Yes by the keyboard writes the shortcut into the user's Send To folder and the desktop entry that
offers the program under Open With, and the closing box says so; No writes nothing; a Send To
folder that can't be written gets the failure box. The shortcut is read by lnkinfo, the entry by
desktop-file-validate, and the entry's Exec line, run by gio, plays a file whose name holds a blank
and a percent sign.

    tests/e2e/sendto_test.py build/nalvo_120 [SendToTest.test_name ...]
With NALVO_SCREENSHOTS=DIR the test keeps screenshots of the three boxes there (docs/sendto-*.png
come from such a run).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session, XClient, trace, trace_records  # noqa: E402
import menu_box_test  # noqa: E402
import script_main  # noqa: E402

NALVO = ""  # the program under test, from the command line
NOTICE = "再生するにはファイルをドロップまたは「送る」を利用して下さい。"
QUESTION = "このソフトを「送る」に追加しますか？"
ADDED = "追加しました。"
NOT_ADDED = "「送る」に追加できませんでした。"


def lnkinfo(path):
    """lnkinfo's 'Name : value' lines, by name."""
    out = subprocess.run(["lnkinfo", path], capture_output=True, text=True, timeout=30).stdout
    fields = {}
    for line in out.splitlines():
        if line.startswith("\t") and ": " in line:
            name, value = line[1:].split(": ", 1)
            fields[name.strip()] = value
    return fields, out


class SendToTest(unittest.TestCase):
    # The e2e harness's box tools.
    shown = menu_box_test.MenuBoxTest.shown

    def setUp(self):
        self.assertTrue(os.path.exists(NALVO), "no program at %r" % NALVO)
        self.dir = tempfile.mkdtemp(prefix="nalvo-sendto.")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.shots = os.environ.get("NALVO_SCREENSHOTS")

    def session(self, **options):
        s = Session(**options).__enter__()
        self.addCleanup(s.close)
        self.x = XClient(s.display)
        data = s.env["XDG_DATA_HOME"]
        self.send_to = os.path.join(data, "nalvo-platform", "profile", "SendTo")
        self.link = os.path.join(self.send_to, "Nalvo.lnk")
        self.entry = os.path.join(data, "applications", "nalvo.desktop")
        self.icon = os.path.join(data, "icons", "hicolor", "32x32", "apps", "nalvo.png")
        return s

    def box(self, s, text, shot=None):
        """Waits for the one box with the text; the icon is in the tray meanwhile."""
        boxes = s.wait_for(lambda: [b for b in self.shown(s) if b[1] == text],
                           what="the box " + text)
        self.assertEqual(len(self.shown(s)), 1)
        w = boxes[0][0]
        self.assertEqual(len(s.sni.items()), 1, "the tray icon while the box is up")
        if shot and self.shots:
            s.run(["import", "-window", "root", "-crop",
                   "%dx%d+%d+%d" % (w["width"] + 40, w["height"] + 40, w["x"] - 20, w["y"] - 20),
                   os.path.join(self.shots, shot)])
        # The box takes the keyboard once it is mapped and focused.
        time.sleep(0.3)
        return w

    def offer(self, s, argv, answer):
        """Runs the offer: the notice, then the question answered by a key; the exit status."""
        p = s.start_program(argv, env={"PLATFORM_TRACE": "1"})
        self.box(s, NOTICE, "sendto-notice.png")
        s.key("Return")
        self.box(s, QUESTION, "sendto-question.png")
        s.key(answer)
        return p

    def copy_of_the_program(self, folder, name):
        """The program and the module it loads beside it, under another folder and name."""
        os.makedirs(folder)
        copy = os.path.join(folder, name)
        shutil.copy2(NALVO, copy)
        here = os.path.dirname(os.path.abspath(NALVO))
        for module in os.listdir(here):
            if module.endswith("-gtk.so"):
                shutil.copy2(os.path.join(here, module), folder)
        return copy

    def test_yes_by_the_keyboard_writes_the_shortcut_and_the_entry(self):
        s = self.session(tray="sni")
        p = self.offer(s, [NALVO], "Return")  # Yes is the default button
        self.box(s, ADDED, "sendto-added.png")
        self.assertTrue(os.path.isfile(self.link))
        self.assertTrue(os.path.isfile(self.entry))
        self.assertTrue(os.path.isfile(self.icon))
        s.key("Return")
        self.assertEqual(p.wait(30), 0, p.stderr())
        self.assertEqual(s.sni.items(), [], "the icon is removed at the end")

        target = os.path.realpath(NALVO)
        fields, out = lnkinfo(self.link)
        self.assertEqual(fields.get("Local path"), target, out)
        self.assertEqual(fields.get("Working directory"), os.path.dirname(target), out)
        self.assertEqual(fields.get("Icon location"), target, out)
        self.assertEqual(fields.get("Icon index"), "0", out)
        self.assertNotIn("Description", fields, out)
        self.assertNotIn("Command line arguments", fields, out)
        check = subprocess.run(["desktop-file-validate", self.entry], capture_output=True,
                               text=True, timeout=30)
        self.assertEqual((check.returncode, check.stdout), (0, ""), check.stdout)
        # A file manager built on GIO now offers it for MIDI files.
        gio = s.run(["gio", "mime", "audio/midi"])
        self.assertIn("\tnalvo.desktop\n", gio)

    def test_no_writes_nothing(self):
        s = self.session(tray="sni")
        p = self.offer(s, [NALVO], "n")
        self.assertEqual(p.wait(30), 0, p.stderr())
        self.assertFalse(os.path.exists(self.link))
        self.assertFalse(os.path.exists(self.entry))
        self.assertEqual(trace(p).calls("ole32"), [])

    def test_another_folder_and_name_and_the_entry_plays_a_blank_and_percent_name(self):
        s = self.session(tray="sni")
        copy = self.copy_of_the_program(os.path.join(self.dir, "my player"), "player")
        elsewhere = os.path.join(self.dir, "elsewhere")
        os.makedirs(elsewhere)
        p = self.offer(s, ["env", "-C", elsewhere, copy], "y")
        self.box(s, ADDED)
        s.key("Return")
        self.assertEqual(p.wait(30), 0, p.stderr())
        fields, out = lnkinfo(self.link)
        self.assertEqual(fields.get("Local path"), copy, out)
        self.assertEqual(fields.get("Working directory"), os.path.dirname(copy), out)

        # A file manager's Open With runs the Exec line, as gio launch does.
        tune = os.path.join(self.dir, "a b%c.wav")
        menu_box_test.write_tone(tune, 0.5)
        launcher = s.start_program(["gio", "launch", self.entry, tune],
                                   env={"PLATFORM_TRACE": "1"})
        opened = ('open "%s" alias BGM' % tune, 0)
        s.wait_for(lambda: opened in trace_records.mci_commands(trace(launcher).records),
                   what="the launched copy to open the file: " + launcher.stderr()[-2000:])
        s.wait_for(lambda: "close BGM" in trace(launcher).commands(),
                   what="the launched copy to play to the end")

    def test_a_send_to_folder_that_cannot_be_written_gets_the_failure_box(self):
        s = self.session(tray="sni")
        os.makedirs(self.send_to)
        if os.geteuid() == 0:
            # As root, mode bits don't stop a write: a read-only bind mount in a mount namespace
            # of the program's own does.
            argv = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                    'mount --bind -o ro "$0" "$0" && exec "$1"', self.send_to, NALVO]
        else:
            os.chmod(self.send_to, 0o555)
            self.addCleanup(os.chmod, self.send_to, 0o755)
            argv = [NALVO]
        p = self.offer(s, argv, "Return")
        self.box(s, NOT_ADDED, "sendto-failed.png")
        s.key("Return")
        self.assertEqual(p.wait(30), 0, p.stderr())
        self.assertEqual(os.listdir(self.send_to), [])
        self.assertFalse(os.path.exists(self.entry))


if __name__ == "__main__":
    script_main.main(__doc__)
