#!/usr/bin/python3
"""tray_test.py: the built program's tray icon on a private desktop, as a user's panel sees it.

    tray_test.py PATH/TO/nalvo_120 [TrayTest.test_name ...]

Each test starts its own session (harness.Session): Xvfb, a bus, the tray host it needs, and a
sound server whose null sink is recorded. The program plays a short tone that sox makes.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import script_main  # noqa: E402
from harness import trace  # noqa: E402

NALVO = ""  # the program under test, from the command line
WAIT = 30  # seconds; only to catch a hang
NIM_ADD, NIM_DELETE = 0x00000000, 0x00000002


def make_tone(directory, seconds):
    path = os.path.join(directory, "tone.wav")
    subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                    str(seconds), "sine", "440", "vol", "0.5"], check=True, timeout=30)
    return path


def add_calls(program):
    """The result of each NIM_ADD the program made, from its trace."""
    return [c.result for c in trace(program).calls("shell32", "Shell_NotifyIconA") if c.args[0] == NIM_ADD]


class TrayTest(unittest.TestCase):
    def play(self, session, seconds, env=None):
        tone = make_tone(session.dir, seconds)
        full = {"PLATFORM_TRACE": "1"}
        full.update(env or {})
        return session.start_program([NALVO, tone], env=full)

    def assertEndsWell(self, program):
        status = program.wait(WAIT)
        self.assertEqual(status, 0, program.stderr()[-4000:])

    # (a) The StatusNotifierItem: what a panel reads of it, the sound, the end.
    def test_sni_item_while_playing(self):
        with harness.Session(tray="sni") as s:
            recording = s.record(os.path.join(s.dir, "out.wav"))
            program = self.play(s, 3)
            item = s.wait_for(lambda: s.sni.items(), what="a registered item")[0]
            self.assertRegex(item, r"^org\.kde\.StatusNotifierItem-%d-\d+$" % program.pid)
            self.assertEqual(program.tray_choice(),
                             ("StatusNotifierItem", "watcher %s, host registered" % s.sni.watcher()))

            # The tip comes with the NIM_MODIFY just after the add.
            props = s.wait_for(lambda: (lambda p: p if p["ToolTip"][2] == "Nalvo" else None)(
                s.sni.properties(item)), what="the tooltip")
            self.assertEqual(props["Title"], "Nalvo")
            sizes = sorted((w, h) for w, h, _ in props["IconPixmap"])
            self.assertEqual(sizes, [(16, 16), (32, 32)])
            for w, h, data in props["IconPixmap"]:
                self.assertEqual(len(data), w * h * 4)
            self.assertIs(props["ItemIsMenu"], False)
            self.assertEqual(props["Menu"], "/MenuBar")

            self.assertEndsWell(program)
            s.wait_for(lambda: not s.sni.items(), what="the item to go")
            self.assertIn("unregistered " + item, s.sni.events())
            recording.stop()
            self.assertTrue(recording.has_sound(), "the null sink's monitor heard nothing")

    # (b) XEmbed: docked in trayer, and a right-button press opens the program's popup.
    def test_xembed_icon_takes_a_right_press(self):
        with harness.Session(tray="xembed", pulse=True) as s:
            program = self.play(s, 8)
            icon = s.docked_icons("Nalvo")
            self.assertEqual(len(icon), 1)
            icon = icon[0]
            self.assertGreaterEqual(min(icon["width"], icon["height"]), 16)
            s.point_at(icon)
            s.xdotool("mousedown", 3)
            s.release(3)
            s.wait_for(lambda: trace(program).calls("user32", "SetForegroundWindow"),
                       what="the popup's handling")

            # The trace line is written when TrackPopupMenu returns: close the menu.
            def popup_traced():
                if trace(program).calls("user32", "TrackPopupMenu"):
                    return True
                s.key("Escape")
                return False
            s.wait_for(popup_traced, what="TrackPopupMenu")
            self.assertEqual(add_calls(program), [1])
            owner = harness.XClient(s.display).selection_owner("_NET_SYSTEM_TRAY_S0")
            self.assertEqual(program.tray_choice(),
                             ("XEmbed",
                              "tray selection owned by 0x%x, no StatusNotifierItem host" % owner))
            self.assertEndsWell(program)
            self.assertEqual(s.tray_icons("Nalvo"), [])

    # (b) With a StatusNotifierItem host and a tray both there, exactly one icon, the item
    # (whose menu the host draws), whatever the desktop's name says.
    def check_one_icon(self, desktop):
        with harness.Session(tray="both", pulse=True, desktop=desktop) as s:
            program = self.play(s, 3)
            s.wait_for(lambda: s.sni.items() or s.tray_icons("Nalvo"), what="an icon")
            # The choice was made inside NIM_ADD; nothing shows an icon after it.
            self.assertEqual(add_calls(program), [1])
            self.assertEqual(len(s.sni.items()), 1)
            self.assertEqual(s.tray_icons("Nalvo"), [])
            self.assertEqual(program.tray_choice()[0], "StatusNotifierItem")
            self.assertEndsWell(program)

    def test_both_hosts_show_one_icon_in_the_tray(self):
        self.check_one_icon(None)

    def test_both_hosts_on_kde_show_one_icon_in_the_tray(self):
        self.check_one_icon("KDE")

    # The X server going away, with the icon in its tray, is the session's end: the program
    # closes the device, deletes its icon and exits 0, long before the file's end.
    def test_x_server_gone_ends_the_session(self):
        with harness.Session(tray="xembed") as s:
            program = self.play(s, 120)
            s.wait_for(lambda: s.tray_icons("Nalvo"), what="the icon in trayer")
            s.kill_x()
            self.assertEndsWell(program)
            self.assertIn("close BGM", trace(program).commands())
            self.assertTrue([c for c in trace(program).calls("shell32", "Shell_NotifyIconA")
                             if c.args[0] == NIM_DELETE and c.result == 1])

    # (c) No tray at all: NIM_ADD fails, the file plays all the same and the program ends well.
    def test_no_tray_plays_on(self):
        with harness.Session(tray="none") as s:
            recording = s.record(os.path.join(s.dir, "out.wav"))
            program = self.play(s, 3)
            self.assertEndsWell(program)
            self.assertEqual(add_calls(program), [0])
            self.assertEqual(program.tray_choice()[0], "none")
            recording.stop()
            self.assertTrue(recording.has_sound(), "the null sink's monitor heard nothing")


if __name__ == "__main__":
    script_main.main(__doc__)
