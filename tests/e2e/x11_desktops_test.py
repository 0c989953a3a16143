#!/usr/bin/python3
"""x11_desktops_test.py: the panels' table of checks (panels_test.py) on whole desktops
(x11_desktops.py): MATE, Cinnamon and Budgie, each from its session manager. Besides the table,
on each: a StatusNotifierHost is registered where the desktop has one (MATE, Cinnamon), and the
icon's own tooltip stays away while its menu is open, and shows again once the pointer comes
back to the icon after the menu has closed.

    tests/e2e/x11_desktops_test.py build/nalvo_120 [DesktopTest.test_mate ...]
"""
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness  # noqa: E402
import panels_test  # noqa: E402
from x11_desktops import BudgieSession, CinnamonSession, MateSession  # noqa: E402


class DesktopTest(panels_test.PanelTest):

    def run_desktop(self, session_class, path="XEmbed"):
        with session_class() as s:
            if s.hosts_items:
                s.wait_for(s.item_host, 15, "the desktop's StatusNotifierHost")
            else:
                self.assertFalse(s.item_host(), "a StatusNotifierHost")
            self.check_menu_and_exit(s, s.name, path, "program")
            self.check_tip_stays_away_from_the_menu(s)
            # A whole desktop starts the program while much else runs, and Cinnamon's tray shows
            # an icon a second after it docks: the file lasts long enough to see it settle.
            self.check_end_by_itself(s, seconds=5)
            self.check_failure_box(s)

    def tips(self, s):
        return [t for t in self.texts(s) if t[1] == "Nalvo"]

    def menu_from_the_tip(self, s, x, y):
        """From elsewhere onto the icon until its tip shows, then a right click: the menu."""
        self.move_pointer(s, 640, 400)
        self.move_pointer(s, x, y)
        s.wait_for(lambda: self.tips(s), 10, "the tooltip")
        s.xdotool("mousedown", 3)
        s.xdotool("mouseup", 3)
        return s.wait_for(lambda: [m for m in self.texts(s) if "\n-\n" in m[1]], 10,
                          "the menu")[0]

    def check_tip_stays_away_from_the_menu(self, s):
        p = self.start(s, self.media("tip.wav", 40))
        left, top, w, h = self.one_icon(s)
        x, y = left + w // 2, top + h // 2
        self.menu_from_the_tip(s, x, y)
        # Well past the hover delay, with the pointer still where the press was.
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            self.assertFalse(self.tips(s), "the tooltip over the open menu")
            time.sleep(0.1)
        s.key("Escape")
        s.wait_for(lambda: not [m for m in self.texts(s) if "\n-\n" in m[1]], 10,
                   "the menu to close")
        self.assertFalse(self.tips(s), "the tooltip after the menu closed")
        # Away and back: the tip is there again.
        menu = self.menu_from_the_tip(s, x, y)
        self.choose(s, menu, 3)  # 終了
        self.assertEqual(p.wait(15), 0)
        s.wait_for(lambda: not self.icons(s), 10, "the icon to leave the panel")

    def test_mate(self):
        self.run_desktop(MateSession)

    def test_cinnamon(self):
        self.run_desktop(CinnamonSession)

    def test_budgie(self):
        self.run_desktop(BudgieSession)


def load_tests(loader, tests, pattern):
    # Only this module's desktops: the panels' own tests run from panels_test.py.
    names = ["DesktopTest." + name for name in sorted(vars(DesktopTest))
             if name.startswith("test_")]
    return loader.loadTestsFromNames(names, sys.modules[__name__])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    panels_test.NALVO = os.path.abspath(sys.argv[1])
    harness.end_on_signals()
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
