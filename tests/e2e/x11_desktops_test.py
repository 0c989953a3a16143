#!/usr/bin/python3
"""x11_desktops_test.py: the built program on whole desktops (x11_desktops.py): MATE, Cinnamon and
Budgie, each from its session manager, running the table of checks of tray_table.py. Besides the
table: a StatusNotifierHost is registered where the desktop has one (MATE, Cinnamon) and none
where it has not (Budgie); and where the icon draws its own tooltip (an XEmbed icon), the tip
stays away while its menu is open, with the pointer still where the press was, and shows again
once the pointer comes back to the icon after the menu has closed.

    tests/e2e/x11_desktops_test.py build/nalvo_120 [DesktopTest.test_mate ...]
With NALVO_SCREENSHOTS=DIR each test keeps DIR/tray-DESKTOP.png, its panel with the menu open.
"""
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import tray_table  # noqa: E402
import script_main  # noqa: E402
from x11_desktops import BudgieSession, CinnamonSession, MateSession  # noqa: E402

NALVO = ""  # the program under test, from the command line


class DesktopTest(unittest.TestCase, tray_table.TrayTable):
    def setUp(self):
        self.table_setup(NALVO)

    def run_desktop(self, session_class):
        with session_class() as s:
            # The session waited for the host where the desktop has one.
            self.assertEqual(s.item_host(), s.hosts_items, "a StatusNotifierHost")
            self.run_table(s)
            if s.tooltip == "program":
                self.check_tip_stays_away_from_the_menu(s)

    def tips(self, s):
        return [t for t in self.texts(s) if t[1] == "Nalvo"]

    def menu_from_the_tip(self, s, x, y):
        """From elsewhere onto the icon until its tip shows, then a right click where the pointer
        is: the program's own menu."""
        s.pointer_move(*s.elsewhere())
        s.pointer_move(x, y)
        s.wait_for(lambda: self.tips(s), 10, "the tooltip")
        s.xdotool("click", 3)
        return s.wait_for(lambda: self.our_menu(s), 10, "the menu")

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
        s.wait_for(lambda: not self.our_menu(s), 10, "the menu to close")
        self.assertFalse(self.tips(s), "the tooltip after the menu closed")
        # Away and back: the tip is there again.
        self.menu_from_the_tip(s, x, y)
        s.key("Escape")
        s.wait_for(lambda: not self.our_menu(s), 10, "the menu to close")
        self.assertIsNone(p.poll())

    def test_mate(self):
        self.run_desktop(MateSession)

    def test_cinnamon(self):
        self.run_desktop(CinnamonSession)

    def test_budgie(self):
        self.run_desktop(BudgieSession)


if __name__ == "__main__":
    script_main.main(__doc__)
