#!/usr/bin/python3
"""menu_box_test.py: the tray's popup menu and the message boxes of the built program, driven as
a user would on a private desktop (harness.py): the host's right click opens the menu at the
pointer, its items choose, Escape and a click elsewhere close it, and the failure message is
answered by key and by click. Without a display the message is one line on standard error.

The module's windows name what they show in their _NALVO_TEXT property (UTF-8): one line per menu
item ("[x] " or "[ ] " for the mark, "-" for a separator), or a box's text.

    tests/e2e/menu_box_test.py build/nalvo_120 [MenuBoxTest.test_name ...]
With NALVO_SCREENSHOTS=DIR the test keeps screenshots of the open menu and of the failure box
there (docs/menu.png and docs/failure-box.png come from such a run).
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session, XClient, trace  # noqa: E402
import script_main  # noqa: E402

NALVO = ""  # the program under test, from the command line
FAILED = "再生に失敗しました。\n対応しているファイルを指定して下さい。"
TRAY_ITEMS = ["[ ] Now loading...", "-", "[ ] バージョン情報", "[ ] 終了"]
# The platform's numbers the trace's records carry.
WM_COMMAND, MF_CHECKED, MB_OK, IDOK, NIM_DELETE = 0x0111, 0x0008, 0x0000, 1, 0x00000002
IDM_PROGRESS = 2000


def write_tone(path, seconds, rate=22050):
    """A sine tone, loud enough for the null sink's monitor to show."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = (struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / rate)))
                  for i in range(int(seconds * rate)))
        w.writeframes(b"".join(frames))


class DesktopHelpers:
    """What the tests of the program's windows share: a session per test, its media files, the
    module's windows on screen and the tray menu driven as a user would."""

    def setUp(self):
        self.assertTrue(os.path.exists(NALVO), "no program at %r" % NALVO)
        self.dir = tempfile.mkdtemp(prefix="nalvo-menu.")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.shots = os.environ.get("NALVO_SCREENSHOTS")

    def media(self, name, seconds):
        path = os.path.join(self.dir, name)
        write_tone(path, seconds)
        return path

    def unplayable(self):
        path = os.path.join(self.dir, "broken.mid")
        with open(path, "wb") as f:
            f.write(b"this is no media file\n" * 8)
        return path

    def session(self, **options):
        s = Session(**options).__enter__()
        self.addCleanup(s.close)
        self.x = XClient(s.display)
        return s

    # ---- helpers ----

    def shown(self, s):
        """The module's windows on screen: (window dict, its _NALVO_TEXT)."""
        found = []
        for w in s.windows():
            if not w["ancestors"]:
                text = self.x.text(w["id"])
                if text is not None and s.viewable(w["id"]):
                    found.append((w, text))
        return found

    def wait_shown(self, s, count=1, what="the module's window"):
        return s.wait_for(lambda: len(self.shown(s)) == count and self.shown(s), what=what)

    def wait_gone(self, s):
        s.wait_for(lambda: not self.shown(s), what="the window to close")

    @staticmethod
    def move_pointer(s, x, y):
        # Not "mousemove --sync": that waits for a motion that never comes when the pointer is
        # already there.
        s.xdotool("mousemove", x, y)
        s.wait_for(lambda: s.xdotool("getmouselocation").startswith("x:%d y:%d " % (x, y)),
                   what="the pointer")

    def open_menu(self, s, item, x, y):
        self.move_pointer(s, x, y)
        s.sni.context_menu(item, x, y)
        menus = [m for m in self.wait_shown(s, what="the menu") if "\n-\n" in m[1]]
        self.assertEqual(len(menus), 1)
        return menus[0]

    def open_menu_over(self, s, item, x, y, others):
        """Opens the menu while other windows of the module are up; the menu window and text."""
        s.sni.context_menu(item, x, y)
        shown = self.wait_shown(s, count=others + 1, what="the menu")
        return [m for m in shown if "\n-\n" in m[1]][0]

    @staticmethod
    def row(menu, index):
        """The centre of a menu row: items are of equal height, the separator is thinner."""
        w, text = menu
        lines = text.split("\n")
        separators = lines.count("-")
        items = len(lines) - separators
        # GTK's menus here: 3 px of frame above and below; a separator row is 9 px high.
        item_height = (w["height"] - 6 - 9 * separators) / items
        y = w["y"] + 3
        for i, line in enumerate(lines):
            height = 9 if line == "-" else item_height
            if i == index:
                return w["x"] + w["width"] // 2, int(y + height / 2)
            y += height
        raise IndexError(index)

    def click(self, s, x, y):
        self.move_pointer(s, x, y)
        s.xdotool("click", 1)

    def choose(self, s, menu, index):
        x, y = self.row(menu, index)
        self.move_pointer(s, x, y)
        time.sleep(0.1)  # the row under the pointer lights up first
        s.xdotool("click", 1)

    @staticmethod
    def mapped(p):
        """The file names of the libraries the process has mapped."""
        with open("/proc/%d/maps" % p.pid) as f:
            return {os.path.basename(line.split()[-1]) for line in f if ".so" in line}

    def maps_gtk(self, p):
        return any(name.startswith("libgtk-3") for name in self.mapped(p))

    # Mesa's GL stack: the dispatchers, the drivers, and the compiler they bring.
    GL_LIBRARIES = ("libGL.", "libGLX", "libEGL", "libGLESv", "libgallium", "libLLVM", "libglapi")

    def maps_gl(self, p):
        return sorted(name for name in self.mapped(p)
                      if name.startswith(self.GL_LIBRARIES) or name.endswith("_dri.so"))

    def maps_fluidsynth(self, p):
        return sorted(name for name in self.mapped(p)
                      if name.startswith("libfluidsynth") or name == "nalvo_120-midi.so")

    @staticmethod
    def commands(p):
        """The WM_COMMANDs the window has handled, as their wParam."""
        return [c.args[2] for c in trace(p).calls("user32", "DefWindowProcA") if c.args[1] == WM_COMMAND]

    def started(self, s, args, env=None):
        p = s.start_program([NALVO] + args, env=dict({"PLATFORM_TRACE": "1"}, **(env or {})))
        item = s.wait_for(lambda: s.sni.items() or p.poll() is not None, what="the tray item")
        self.assertIsNone(p.poll(), p.stderr())
        return p, item[0]


class MenuBoxTest(DesktopHelpers, unittest.TestCase):
    # ---- the menu ----

    def test_menu_opens_at_the_pointer_with_the_tray_items(self):
        s = self.session(tray="sni")
        p, item = self.started(s, [self.media("long.wav", 30)])
        s.wait_for(lambda: "status BGM position" in trace(p).commands(), what="a tick while playing")
        self.assertFalse(self.maps_gtk(p), "a process that only plays maps no GTK")
        self.assertEqual(self.maps_gl(p), [], "a process that only plays maps no GL")
        self.assertEqual(self.maps_fluidsynth(p), [], "a process that plays no MIDI maps no FluidSynth")
        menu = self.open_menu(s, item, 400, 300)
        self.assertTrue(self.maps_gtk(p))
        self.assertEqual(self.maps_gl(p), [], "menus draw without GL")
        w, text = menu
        self.assertLessEqual(abs(w["x"] - 400), 2, w)
        self.assertLessEqual(abs(w["y"] - 300), 2, w)
        lines = text.split("\n")
        self.assertEqual(len(lines), 4, text)
        # The first item is the progress by now, or still the placeholder.
        self.assertTrue(lines[0] == "[ ] Now loading..." or lines[0].endswith("% long.wav"), text)
        self.assertEqual(lines[1:], TRAY_ITEMS[1:])
        if self.shots:
            s.run(["import", "-window", "root", "-crop",
                   "%dx%d+%d+%d" % (w["width"] + 40, w["height"] + 40, w["x"] - 20, w["y"] - 20),
                   os.path.join(self.shots, "menu.png")])
        s.key("Escape")
        self.wait_gone(s)
        self.assertIsNone(p.poll())
        self.assertEqual(self.commands(p), [])

    def test_menu_follows_the_hosts_point_not_a_stale_pointer(self):
        s = self.session(tray="sni")
        p, item = self.started(s, [self.media("long.wav", 30)])
        self.move_pointer(s, 20, 20)
        s.sni.context_menu(item, 700, 500)
        w, _ = self.wait_shown(s, what="the menu")[0]
        self.assertLessEqual(abs(w["x"] - 700), 2, w)
        self.assertLessEqual(abs(w["y"] - 500), 2, w)
        s.key("Escape")
        self.wait_gone(s)

    def test_xembed_right_press_opens_the_menu_at_the_pointer(self):
        # The menu opens on the press, as on the platform; the release that follows is the right
        # button's and chooses nothing.
        s = self.session(tray="xembed")
        p = s.start_program([NALVO, self.media("long.wav", 30)], env={"PLATFORM_TRACE": "1"})
        icon = s.docked_icons("Nalvo")[0]
        x, y = s.point_at(icon)
        s.xdotool("mousedown", 3)
        w, text = [m for m in self.wait_shown(s, what="the menu") if "\n-\n" in m[1]][0]
        # The icon sits at the screen's right edge: the menu, too wide to open rightwards from
        # the pointer, opens leftwards from it, as the platform's does.
        self.assertLessEqual(abs(w["x"] + w["width"] - x), 2, w)
        self.assertLessEqual(abs(w["y"] - y), 2, w)
        s.xdotool("mouseup", 3)
        time.sleep(0.3)
        self.assertEqual(len(self.shown(s)), 1, "the menu stays after the release")
        self.choose(s, (w, text), 3)
        self.assertEqual(p.wait(10), 0)
        self.assertEqual(self.commands(p), [2002])

    def test_escape_and_a_click_elsewhere_close_it_with_no_command(self):
        s = self.session(tray="sni")
        p, item = self.started(s, [self.media("long.wav", 30)])
        for close in (lambda: s.key("Escape"), lambda: self.click(s, 50, 700)):
            self.open_menu(s, item, 300, 200)
            close()
            self.wait_gone(s)
            s.wait_for(lambda: trace(p).calls("user32", "TrackPopupMenu"),
                       what="TrackPopupMenu to return")
        self.assertIsNone(p.poll())
        self.assertEqual(self.commands(p), [])
        self.assertEqual(len(trace(p).calls("user32", "TrackPopupMenu")), 2)

    def test_exit_ends_the_program_at_once(self):
        s = self.session(tray="sni")
        p, item = self.started(s, [self.media("long.wav", 60)])
        menu = self.open_menu(s, item, 300, 200)
        self.choose(s, menu, 3)
        self.assertEqual(p.wait(10), 0)
        self.assertEqual(self.commands(p), [2002])

    def test_repeat_plays_again_until_it_is_switched_off(self):
        s = self.session(tray="sni")
        recording = s.record(os.path.join(self.dir, "sink.wav"))
        began = time.monotonic()
        p = s.start_program([NALVO, self.media("short.wav", 3)], env={"PLATFORM_TRACE": "1"})
        plays = lambda: trace(p).commands().count("play BGM notify")  # noqa: E731
        # Each play's sound is looked for from when the play is seen, as the program's start-up
        # takes a while of its own; the play comes before the tray item.
        s.wait_for(lambda: plays() >= 1 or p.poll() is not None, what="the first play")
        first = time.monotonic() - began
        item = s.wait_for(lambda: s.sni.items() or p.poll() is not None, what="the tray item")
        self.assertIsNone(p.poll(), p.stderr())
        item = item[0]
        menu = self.open_menu(s, item, 300, 200)
        self.choose(s, menu, 0)
        s.wait_for(lambda: self.commands(p) == [2000], what="the repeat command")
        self.assertTrue([c for c in trace(p).calls("user32", "CheckMenuItem")
                         if c.args[1:] == (IDM_PROGRESS, MF_CHECKED)])
        # The mark shows the next time the menu opens.
        _, text = self.open_menu(s, item, 300, 200)
        self.assertTrue(text.startswith("[x] "), text)
        self.assertFalse([n for n in self.mapped(p) if n.startswith("librsvg")],
                         "the check mark is drawn without an SVG renderer")
        s.key("Escape")
        self.wait_gone(s)

        s.wait_for(lambda: plays() >= 2, 20, "the play after the first end")
        again = time.monotonic() - began
        menu = self.open_menu(s, item, 300, 200)
        self.choose(s, menu, 0)
        s.wait_for(lambda: self.commands(p) == [2000, 2000], what="repeat off")
        self.assertEqual(p.wait(20), 0)  # at the next end
        self.assertEqual(plays(), 2)
        recording.stop()
        self.assertTrue(recording.has_sound(first + 0.5, first + 2.0), "the first play")
        self.assertTrue(recording.has_sound(again + 0.5, again + 2.0), "the second play")

    # ---- the failure message ----

    def test_failure_message_is_answered_by_enter_and_by_a_click(self):
        for answer in ("key", "click"):
            with self.subTest(answer=answer):
                s = Session(tray="sni")
                with s:
                    self.x = XClient(s.display)
                    self.failure_answered(s, answer)

    def failure_answered(self, s, answer):
        p = s.start_program([NALVO, self.unplayable()], env={"PLATFORM_TRACE": "1"})
        w, text = self.wait_shown(s, what="the failure message")[0]
        self.assertEqual(text, FAILED)
        self.assertEqual(w["name"], "Nalvo")
        # The box is centred on the screen (1280x800).
        self.assertLessEqual(abs(w["x"] + w["width"] // 2 - 640), 2, w)
        self.assertLessEqual(abs(w["y"] + w["height"] // 2 - 400), 2, w)
        self.assertTrue(s.sni.items(), "the tray icon is there while the box is up")
        self.assertEqual(self.maps_gl(p), [], "boxes draw without GL")
        if self.shots and answer == "key":
            s.run(["import", "-window", "root", "-crop",
                   "%dx%d+%d+%d" % (w["width"] + 40, w["height"] + 40, w["x"] - 20, w["y"] - 20),
                   os.path.join(self.shots, "failure-box.png")])
        time.sleep(0.2)
        self.assertIsNone(p.poll(), "the box waits for its answer")
        if answer == "key":
            s.key("Return")
        else:
            # The one button spans the bottom of the box.
            self.click(s, w["x"] + w["width"] // 2, w["y"] + w["height"] - 12)
        self.assertEqual(p.wait(10), 0)
        boxes = trace(p).calls("user32", "MessageBoxA")
        self.assertTrue(any(b.args[0] is not None for b in boxes), boxes)  # owned by the window
        self.assertTrue([b for b in boxes if b.args[2:] == ("Nalvo", MB_OK) and b.result == IDOK])
        self.assertFalse(s.sni.items(), "the icon went with the program")

    def test_the_menu_works_while_the_failure_message_is_up(self):
        s = self.session(tray="sni")
        p = s.start_program([NALVO, self.unplayable()], env={"PLATFORM_TRACE": "1"})
        self.wait_shown(s, what="the failure message")
        item = s.sni.items()[0]
        menu = self.open_menu_over(s, item, 100, 100, others=1)
        self.assertEqual(menu[1].split("\n"), TRAY_ITEMS)
        self.choose(s, menu, 3)
        # The ending procedure runs at once; its quit ends the box, then the start-up's path.
        self.assertEqual(p.wait(10), 0)
        self.assertEqual(self.commands(p), [2002])

    # ---- the X server going away ----

    def assertSessionEnded(self, s, p):
        """The X server has gone: the program ends as at SIGTERM, through its window's
        WM_CLOSE: the device closed, the icon deleted, exit status 0."""
        self.assertEqual(p.wait(20), 0, p.stderr()[-4000:])
        self.assertIn("close BGM", trace(p).commands(), trace(p).records[-20:])
        self.assertTrue([c for c in trace(p).calls("shell32", "Shell_NotifyIconA")
                         if c.args[0] == NIM_DELETE and c.result == 1], trace(p).records[-20:])
        s.wait_for(lambda: not s.sni.items(), what="the item to go from the host")

    def test_x_server_gone_while_playing_ends_the_session(self):
        s = self.session(tray="sni")
        recording = s.record(os.path.join(self.dir, "sink.wav"))
        p, item = self.started(s, [self.media("long.wav", 60)])
        # The sound server hands the recorder its sound in blocks: wait for some to be written.
        s.wait_for(recording.has_sound, what="sound in the recording")
        s.kill_x()
        self.assertSessionEnded(s, p)
        recording.stop()
        self.assertTrue(recording.has_sound(), "it played before the server went")

    def test_x_server_gone_while_the_menu_is_open_ends_the_session(self):
        s = self.session(tray="sni")
        p, item = self.started(s, [self.media("long.wav", 60)])
        self.open_menu(s, item, 300, 200)
        self.assertTrue(self.maps_gtk(p))
        s.kill_x()
        self.assertSessionEnded(s, p)

    def test_x_server_gone_while_the_failure_message_is_up_ends_the_session(self):
        s = self.session(tray="sni")
        p = s.start_program([NALVO, self.unplayable()], env={"PLATFORM_TRACE": "1"})
        self.wait_shown(s, what="the failure message")
        s.kill_x()
        self.assertSessionEnded(s, p)

    # ---- the progress ----

    def test_progress_climbs_while_the_menu_stays_open(self):
        s = self.session(tray="sni")
        # A Japanese name: the item shows it as the file system has it.
        p, item = self.started(s, [self.media("さくら.wav", 8)])
        s.wait_for(lambda: "status BGM position" in trace(p).commands(), what="a tick while playing")
        menu = self.open_menu(s, item, 300, 200)
        window = menu[0]["id"]
        first = s.wait_for(lambda: self._progress(window), what="the progress in the item")
        later = s.wait_for(lambda: (self._progress(window) or first) != first and self._progress(window),
                           timeout=10, what="the item to change while the menu is open")
        self.assertRegex(later, r"^\[ \] \d+% さくら\.wav$")
        self.assertGreater(int(later.split()[2][:-1]), int(first.split()[2][:-1]))
        # The same menu window all along: it was changed in place, never reopened.
        self.assertEqual([m[0]["id"] for m in self.shown(s)], [window])
        if self.shots:
            w = menu[0]
            s.run(["import", "-window", "root", "-crop",
                   "%dx%d+%d+%d" % (w["width"] + 40, w["height"] + 40, w["x"] - 20, w["y"] - 20),
                   os.path.join(self.shots, "progress.png")])
        s.key("Escape")
        self.wait_gone(s)

    # ---- the menu the tray host draws (sni_host.py draws it from the item's dbusmenu) ----

    def host_menu(self, s, item, when, what):
        return s.wait_for(lambda: when(s.sni.menu(item)[1].split("\n")), what=what)

    @staticmethod
    def host_progress(lines):
        found = re.match(r"^\[( |x)\] (\d+)% long\.wav$", lines[0]) if lines else None
        return (found.group(1), int(found.group(2))) if found else None

    def popups(self, p):
        return len(trace(p).calls("user32", "TrackPopupMenu"))

    def learnt(self, s, p, item):
        """The host's first read of the menu: the program's menu, learnt by one popup that closed
        unseen and chose nothing."""
        self.host_menu(s, item, lambda lines: lines[1:] == TRAY_ITEMS[1:], "the program's menu")
        s.wait_for(lambda: self.popups(p) == 1, what="the unseen popup to return")
        self.assertEqual(self.commands(p), [])

    # A host that tells of its menu's opening and closing, as GNOME's extension and Plasma do.
    def test_the_hosts_menu_is_the_programs_live_and_maps_no_gtk(self):
        s = self.session(tray="sni")
        p, item = self.started(s, [self.media("long.wav", 30)])
        self.learnt(s, p, item)
        s.wait_for(lambda: "status BGM position" in trace(p).commands(), what="a tick while playing")

        # Opened as GNOME's extension opens it: the progress climbs in it while it is open.
        s.sni.menu_open(item, "gnome")
        s.wait_for(lambda: len(trace(p).calls("user32", "GetCursorPos")) == 2,
                   what="the popup's handling")
        first = self.host_menu(s, item, self.host_progress, "the progress")
        later = self.host_menu(s, item, lambda lines: (self.host_progress(lines) or first)[1] >
                               first[1] and self.host_progress(lines), "the progress to climb")
        self.assertEqual(later[0], " ")
        self.assertEqual(self.popups(p), 1, "it is still open")

        # A click on the first row, told after the close as GTK's menus tell it: repeat is on.
        s.sni.menu_click(item, 0, "closed-first")
        s.wait_for(lambda: IDM_PROGRESS in self.commands(p), what="the command")
        self.assertEqual(self.popups(p), 2)
        # Opened again, AboutToShow first: the check mark shows.
        s.sni.menu_open(item, "gtk")
        self.host_menu(s, item, lambda lines: (self.host_progress(lines) or " ")[0] == "x",
                       "the check mark")
        # Closed with nothing chosen: the popup returns, and no command follows.
        s.sni.menu_close(item)
        s.wait_for(lambda: self.popups(p) == 3, what="the popup to return")
        time.sleep(0.5)
        self.assertEqual(self.commands(p), [IDM_PROGRESS])
        self.assertIsNone(p.poll())
        # A process whose menu the host draws never maps GTK.
        self.assertFalse(self.maps_gtk(p), "GTK is mapped")

        # 終了 from the host's menu, both events in one group: the program ends with 0.
        s.sni.menu_open(item, "event")
        s.sni.menu_click(item, 3, "group")
        self.assertEqual(p.wait(15), 0, p.stderr()[-3000:])
        s.wait_for(lambda: not s.sni.items(), what="the item to go")

    # A host that missed the LayoutUpdated after its first read (GNOME's extension subscribes
    # late): on opening, AboutToShow tells it to read the program's menu.
    def test_a_host_that_missed_the_layouts_change_reads_it_on_opening(self):
        s = self.session(tray="sni")
        p, item = self.started(s, [self.media("long.wav", 30)])
        s.sni.menu_deaf(item)
        s.wait_for(lambda: self.popups(p) == 1, what="the unseen popup to return")
        held = s.sni.menu(item)[1].split("\n")
        self.assertTrue(len(held) == 1 and held[0].endswith(" (grayed)"), held)
        s.sni.menu_open(item, "gnome")
        self.host_menu(s, item, lambda lines: lines[1:] == TRAY_ITEMS[1:], "the program's menu")
        s.sni.menu_close(item)
        s.wait_for(lambda: self.popups(p) == 2, what="the popup to return")
        self.assertEqual(self.commands(p), [])

    # A host that tells only of its menu's opening (AboutToShow), as libdbusmenu's GTK menus do:
    # a new opening ends the popup before it, and the version dialog leaves the menu working.
    def test_a_host_that_tells_no_close_opens_the_version_dialog_and_the_menu_over_it(self):
        s = self.session(tray="sni")
        p, item = self.started(s, [self.media("long.wav", 30)])
        self.learnt(s, p, item)
        s.sni.menu_open(item, "about-to-show")
        s.wait_for(lambda: len(trace(p).calls("user32", "GetCursorPos")) == 2,
                   what="the popup's handling")
        s.sni.menu_click(item, 2, "only")
        dialog = self.wait_shown(s, what="the version dialog")
        self.assertIn("Nalvo Version 1.20", dialog[0][1])
        self.assertEqual(self.popups(p), 2)
        # Opened and left unchosen, then opened again: the first popup ends with no command.
        s.sni.menu_open(item, "about-to-show")
        s.wait_for(lambda: len(trace(p).calls("user32", "GetCursorPos")) == 3,
                   what="the third popup")
        s.sni.menu_open(item, "about-to-show")
        s.wait_for(lambda: self.popups(p) == 3, what="the unchosen popup to return")
        # Nothing handled meanwhile (the version's command is still in its dialog's loop).
        self.assertEqual(self.commands(p), [])
        s.sni.menu_click(item, 3, "only")
        self.assertEqual(p.wait(15), 0, p.stderr()[-3000:])
        s.wait_for(lambda: not s.sni.items(), what="the item to go")

    def test_any_name_shows_on_one_line_in_a_menu_that_fits_it(self):
        # Names as a file system may hold them: legacy code-page bytes that are no UTF-8, a name
        # whose code-page form is too long for a directory entry (cut at a whole character),
        # control characters (each shown as its picture).
        cases = [
            (b"\x83\x5c.wav", "\ufffd\\.wav"),
            (b"\xff\xfe.wav", "\ufffd\ufffd.wav"),
            (b"\x82\xa0" * 65 + b".wav", "\ufffd" * 129),
            (b"two\nlines\x01.wav", "two\u240alines\u2401.wav"),
        ]
        # A screen wide enough for the longest name in any font, so that the menu opened afresh
        # shows it whole and the two can be compared; opened near its right edge, a long name
        # moves the menu left to stay on it.
        width = 3000
        for name, shown in cases:
            with self.subTest(shown=shown[:12]):
                s = self.session(tray="sni", screen="%dx1000x24" % width)
                path = os.path.join(self.dir.encode(), name)
                os.rename(self.media("tone.wav", 8), path)
                p, item = self.started(s, [path])
                s.wait_for(lambda: "status BGM position" in trace(p).commands(), what="a tick")
                # The first opening shows "Now loading..." until the tick rewrites the item.
                at_open = self.open_menu(s, item, width - 500, 200)[0]
                window = at_open["id"]
                s.wait_for(lambda: self._progress(window), what="the progress in the item")
                first = self._progress(window)
                later = s.wait_for(lambda: (self._progress(window) or first) != first and
                                   self._progress(window), timeout=10, what="the item to climb")
                self.assertRegex(later, r"^\[ \] \d+% " + re.escape(shown) + "$")
                changed = [w for w, _ in self.shown(s) if w["id"] == window][0]
                s.key("Escape")
                self.wait_gone(s)
                # Opened afresh with that text, the menu has the size its items need: the one
                # that was open took the same when the item changed (give or take the width of a
                # digit: the percentage has moved on meanwhile).
                again = self.open_menu(s, item, width - 500, 200)[0]
                for key, within in (("x", 12), ("width", 12), ("y", 0), ("height", 0)):
                    self.assertAlmostEqual(changed[key], again[key], delta=within, msg=key)
                # No item took a second line (a glyph of another font may make a row taller).
                row = (at_open["height"] - 6 - 9) / 3
                self.assertLess(changed["height"], at_open["height"] + row / 2)
                self.assertLessEqual(changed["x"] + changed["width"], width)
                self.assertNotIn("Invalid input string", p.stderr())
                s.key("Escape")
                self.wait_gone(s)

    def _progress(self, window):
        """The menu's first line once it shows a percentage, else None."""
        text = self.x.text(window) or ""
        first = text.split("\n")[0]
        return first if "% " in first else None

    def test_without_a_display_the_message_is_one_line_on_standard_error(self):
        s = self.session(tray="sni")
        alone = os.path.join(self.dir, "alone")
        os.makedirs(alone)
        shutil.copy(NALVO, alone)  # without the GTK module beside it
        cases = [
            ("no DISPLAY", NALVO, {"DISPLAY": None}),
            ("unreachable DISPLAY", NALVO, {"DISPLAY": ":" + str(self.free_display())}),
            ("no GTK module", os.path.join(alone, os.path.basename(NALVO)), {}),
        ]
        for name, binary, env in cases:
            with self.subTest(case=name):
                p = s.start_program([binary, self.unplayable()], env=env)
                self.assertEqual(p.wait(20), 0)
                # The error channel's line says why; then the message.
                self.assertRegex(p.stderr(), r'\Aerr:winmm: open "%s": not a media file \(.*\)\n'
                                 % re.escape(self.unplayable()) + re.escape("Nalvo: " + FAILED)
                                 + r"\n\Z")
                self.assertEqual(self.shown(s), [])

    @staticmethod
    def free_display():
        for n in range(990, 1100):
            if not os.path.exists("/tmp/.X11-unix/X%d" % n) and \
                    not os.path.exists("/tmp/.X%d-lock" % n):
                return n
        raise RuntimeError("no free display number")


if __name__ == "__main__":
    script_main.main(__doc__)
