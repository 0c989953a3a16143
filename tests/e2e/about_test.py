#!/usr/bin/python3
"""about_test.py: the version dialog of the built program on a private desktop with a window
manager (openbox), so that its frame is real: the tray menu's version item opens it centred on
the primary screen (also with two monitors), Escape leaves it open, Enter and the close box close
it, the end of the file while it is open ends the program, and the item chosen again opens a
second one.

The dialog's window names what it shows in its _NALVO_TEXT property (UTF-8): its texts, one per
line, the button's label last.

    tests/e2e/about_test.py build/nalvo_120 [AboutTest.test_name ...]
With NALVO_SCREENSHOTS=DIR the test keeps a screenshot of the dialog there (docs/about.png comes
from such a run).
"""
import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import menu_box_test  # noqa: E402
import script_main  # noqa: E402
from menu_box_test import DesktopHelpers, MenuBoxTest, trace  # noqa: E402

VERSION_ROW = 2  # the menu's rows: progress, separator, version, exit


class AboutTest(DesktopHelpers, unittest.TestCase):
    # ---- helpers ----

    def session(self, **options):
        """A session with a window manager (openbox), so that a dialog gets a real frame."""
        return super().session(window_manager=True, **options)

    def dialogs(self, s):
        """The frames of the dialogs on screen (window dicts), as the window manager shows them."""
        windows = s.windows()
        by_id = {w["id"]: w for w in windows}
        frames = []
        for w in windows:
            if not w["ancestors"]:
                continue
            text = self.x.text(w["id"])
            if text and text.startswith("Nalvo Version 1.20\n") and s.viewable(w["id"]):
                frames.append(by_id[w["ancestors"][0]])
        return frames

    def wait_dialogs(self, s, count):
        return s.wait_for(lambda: len(self.dialogs(s)) == count and self.dialogs(s),
                          what="%d dialog(s)" % count)

    def open_dialog(self, s, item, dialogs_before=0):
        """Chooses the version item from the tray menu; the new dialog's frame."""
        before = {f["id"] for f in self.dialogs(s)}
        self.choose(s, self.open_menu(s, item, 300, 200), VERSION_ROW)
        frames = self.wait_dialogs(s, dialogs_before + 1)
        return [f for f in frames if f["id"] not in before][0]

    def assert_centred(self, frame, width, height):
        # Each half truncated on its own, as CenterWindow takes them.
        self.assertLessEqual(abs(frame["x"] - (width // 2 - frame["width"] // 2)), 1, frame)
        self.assertLessEqual(abs(frame["y"] - (height // 2 - frame["height"] // 2)), 1, frame)

    @staticmethod
    def results(p):
        """What each DialogBoxParamA returned, in order."""
        return [c.result for c in trace(p).calls("user32", "DialogBoxParamA")]

    def wait_results(self, s, p, results):
        s.wait_for(lambda: self.results(p) == results, what="the dialogs' results %s" % results)

    # ---- the tests ----

    def test_version_item_opens_it_centred_escape_leaves_it_enter_and_close_box_close_it(self):
        s = self.session(tray="sni")
        p, item = self.started(s, [self.media("long.wav", 60)])
        frame = self.open_dialog(s, item)
        # Where it first showed is where CenterWindow put it: the frame, decorations included,
        # in the middle of the 1280 x 800 screen.
        self.assert_centred(frame, 1280, 800)
        self.assertEqual(frame["width"], self.moved(p)[2], "GetWindowRect gave the outer frame")
        self.assertEqual(frame["height"], self.moved(p)[3])
        if self.shots:
            s.run(["import", "-window", "root", "-crop",
                   "%dx%d+%d+%d" % (frame["width"] + 40, frame["height"] + 40, frame["x"] - 20,
                                    frame["y"] - 20),
                   os.path.join(self.shots, "about.png")])
        # Escape leaves it open: the Return after it is what ends it.
        s.key("Escape")
        s.key("Return")
        self.wait_results(s, p, [3002])
        s.wait_for(lambda: not self.dialogs(s), what="the dialog to go")

        # The OK button holds the focus as the only tab stop: Tab keeps it there, Space presses it.
        self.open_dialog(s, item)
        s.key("Tab")
        s.key("space")
        self.wait_results(s, p, [3002, 3002])
        s.wait_for(lambda: not self.dialogs(s), what="the dialog to go")

        # The close box (openbox's Alt+F4 closes as the box does).
        self.open_dialog(s, item)
        s.key("alt+F4")
        self.wait_results(s, p, [3002, 3002, 16])
        s.wait_for(lambda: not self.dialogs(s), what="the dialog to go")
        self.assertIsNone(p.poll(), "the program plays on")
        self.assertEqual(self.commands(p), [2001, 2001, 2001])

    @staticmethod
    def moved(p):
        """MoveWindow's x, y, width and height, from the last one the program made."""
        return list(trace(p).calls("user32", "MoveWindow")[-1].args[1:5])

    def test_the_file_ending_while_it_is_open_ends_the_program_with_0(self):
        s = self.session(tray="sni")
        p, item = self.started(s, [self.media("short.wav", 4)])
        s.wait_for(lambda: "play BGM notify" in trace(p).commands(), what="the play")
        # However long the dialog takes to open, the file cannot end before it is up.
        with s.sound_server_stopped():
            self.open_dialog(s, item)
        self.assertEqual(p.wait(20), 0)
        self.assertEqual(self.results(p), [0])
        self.assertFalse(self.dialogs(s))

    def test_version_item_again_opens_a_second_dialog_each_ends_on_enter_and_it_plays_on(self):
        s = self.session(tray="sni")
        recording = s.record(os.path.join(self.dir, "sink.wav"))
        began = time.monotonic()
        p, item = self.started(s, [self.media("long.wav", 60)])
        first = self.open_dialog(s, item)
        second = self.open_dialog(s, item, dialogs_before=1)
        both_open = time.monotonic() - began
        self.assertNotEqual(first["id"], second["id"])
        self.assert_centred(second, 1280, 800)
        ticks = lambda: trace(p).commands().count("status BGM position")  # noqa: E731
        seen = ticks()
        s.wait_for(lambda: ticks() > seen + 3, what="the poll timer's ticks while both are open")
        s.wait_for(lambda: recording.has_sound(both_open, time.monotonic() - began),
                   what="sound while both are open")
        both_until = time.monotonic() - began
        s.key("Return")
        self.wait_results(s, p, [3002])
        self.assertEqual([f["id"] for f in self.wait_dialogs(s, 1)], [first["id"]])
        s.key("Return")
        self.wait_results(s, p, [3002, 3002])
        s.wait_for(lambda: not self.dialogs(s), what="the first dialog to go")
        self.assertIsNone(p.poll(), "the program plays on")
        recording.stop()
        self.assertTrue(recording.has_sound(both_open, both_until), "sound while both were open")

    def test_x_server_gone_while_it_is_open_ends_the_session(self):
        s = self.session(tray="sni")
        p, item = self.started(s, [self.media("long.wav", 60)])
        self.open_dialog(s, item)
        s.kill_x()
        MenuBoxTest.assertSessionEnded(self, s, p)
        # The session's end reached the dialog too: its close ended it before the program ended.
        self.assertEqual(self.results(p), [16])

    def test_a_signal_with_many_dialogs_open_ends_the_program_through_its_ending(self):
        # Each dialog runs a modal loop inside the one before; the session's end unwinds them
        # all, and the ending procedure closes the device within the second the session's end
        # allows (a slow unwinding shows as the deadline's end, without the device's close).
        s = self.session(tray="sni")
        p, item = self.started(s, [self.media("long.wav", 120)])
        for count in range(10):
            self.open_dialog(s, item, dialogs_before=count)
        p.proc.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait(10), 0, p.stderr()[-2000:])
        self.assertIn("close BGM", trace(p).commands(), trace(p).records[-20:])
        self.assertEqual(self.results(p), [16] * 10)

    def test_centred_on_the_primary_of_several_monitors(self):
        # Two monitors of one X screen: the first, 800 x 600, is the primary; the screen spans
        # 1024 x 768.
        s = self.session(tray="sni", screen=["800x600x24", "1024x768x24"])
        p, item = self.started(s, [self.media("long.wav", 60)])
        frame = self.open_dialog(s, item)
        self.assertEqual([(c.args, c.result) for c in trace(p).calls("user32", "GetSystemMetrics")],
                         [((0,), 800), ((1,), 600)])
        self.assert_centred(frame, 800, 600)
        s.key("Return")
        self.wait_results(s, p, [3002])


if __name__ == "__main__":
    script_main.main(__doc__, menu_box_test)
