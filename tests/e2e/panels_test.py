#!/usr/bin/python3
"""panels_test.py: the built program on the panels people use, from Debian's packages: xfce4-panel
(its status tray), lxqt-panel (its default plugins, and its StatusNotifierItem host alone) and
tint2, each under openbox on a private desktop (harness.py) with a minimal configuration of its
own. The same table of checks runs on each:

    exactly one icon in the panel; the tooltip "Nalvo" on hover; a right press opens the program's
    menu by the pointer with its four items; the first item climbs while it is open; 終了 ends the
    program with 0 and the icon leaves the panel; a file that ends by itself ends it with 0 and
    the icon leaves; the failure message shows with the icon in the panel.

The icon is found as a user finds it: by its pixels in a screenshot of the panel's window (the
shape of the icon's blue disc), never from what the program knows of itself.

    tests/e2e/panels_test.py build/nalvo_120 [PanelTest.test_tint2 ...]
With NALVO_SCREENSHOTS=DIR each test keeps a screenshot of its panel with the menu open there;
docs/panels.png is made of them:
    montage -label xfce4-panel panel-xfce4-panel.png -label lxqt-panel panel-lxqt-panel.png ...
            -tile 2x2 -geometry +8+8 -pointsize 13 -background white docs/panels.png
"""
import os
import re
import subprocess
import sys
import tempfile
import shutil
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness  # noqa: E402
from menu_box_test import FAILED, TRAY_ITEMS, MenuBoxTest, write_tone  # noqa: E402

NALVO = ""  # the program under test, from the command line
APP_ICON = os.path.join(HERE, "..", "..", "res", "app.ico")
XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"

# Minimal configurations: one panel at the top edge holding the tray alone.
XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""
TINT2RC = """panel_items = S
panel_position = top right horizontal
panel_size = 30% 30
systray_padding = 2 2 2
systray_icon_size = 22
"""
LXQT_ITEMS_ONLY = """[General]
__userfile__=true

[panel1]
plugins=statusnotifier
position=Top
panelSize=32
iconSize=22
desktop=0

[statusnotifier]
type=statusnotifier
"""


def reference_disc():
    """The icon's blue disc as a mask (rows of booleans) of the 32x32 image, cropped to it."""
    raw = subprocess.run(["convert", APP_ICON + "[0]", "-depth", "8", "rgba:-"], check=True,
                         capture_output=True, timeout=30).stdout
    side = int(len(raw) ** 0.5 / 2)
    mask = [[_blue(raw[(y * side + x) * 4:(y * side + x) * 4 + 3]) for x in range(side)]
            for y in range(side)]
    ys = [y for y in range(side) if any(mask[y])]
    xs = [x for x in range(side) if any(mask[y][x] for y in range(side))]
    return [row[xs[0]:xs[-1] + 1] for row in mask[ys[0]:ys[-1] + 1]]


def _blue(rgb):
    r, g, b = rgb[0], rgb[1], rgb[2]
    return b >= 170 and r <= 80 and g <= 80


def find_icons(png, disc):
    """The places (x, y, width, height, in the picture) whose blue pixels have the disc's shape:
    each cluster of blue pixels, icon-sized, compared pixel by pixel with the disc scaled to it."""
    size = subprocess.run(["identify", "-format", "%w %h", png], check=True, capture_output=True,
                          text=True, timeout=30).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True, timeout=30).stdout
    blue = [_blue(raw[i * 3:i * 3 + 3]) for i in range(width * height)]
    seen = [False] * (width * height)
    found = []
    for start in range(width * height):
        if not blue[start] or seen[start]:
            continue
        stack, cluster = [start], []
        seen[start] = True
        while stack:
            i = stack.pop()
            cluster.append(i)
            x, y = i % width, i // width
            for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                j = ny * width + nx
                if 0 <= nx < width and 0 <= ny < height and blue[j] and not seen[j]:
                    seen[j] = True
                    stack.append(j)
        xs = [i % width for i in cluster]
        ys = [i // width for i in cluster]
        left, top = min(xs), min(ys)
        w, h = max(xs) - left + 1, max(ys) - top + 1
        if not (8 <= w <= 64 and 8 <= h <= 64 and 0.75 <= w / h <= 1.33):
            continue
        # Pixel by pixel against the disc at this size: how much of the two shapes is shared.
        both = either = 0
        for y in range(h):
            for x in range(w):
                mine = blue[(top + y) * width + left + x]
                theirs = disc[y * len(disc) // h][x * len(disc[0]) // w]
                both += mine and theirs
                either += mine or theirs
        if either and both / either >= 0.8:
            found.append((left, top, w, h))
    return found


class PanelSession(harness.Session):
    """A session with openbox and one real panel, configured in a private XDG_CONFIG_HOME."""

    def __init__(self, panel, desktop=None):
        super().__init__(tray="none", pulse=True, desktop=desktop)
        self.panel = panel
        self.panel_window = None

    def _start(self):
        super()._start()
        config = os.path.join(self.dir, "config")
        os.makedirs(config)
        self.env["XDG_CONFIG_HOME"] = config
        x = harness.XClient(self.display)
        wm = self._spawn(["openbox", "--sm-disable"], "openbox")
        self.wait_for(lambda: x.selection_owner("WM_S0") or wm.poll() is not None, 15, "openbox")
        env = dict(self.env)
        if self.panel == "xfce4-panel":
            channel = os.path.join(config, "xfce4", "xfconf", "xfce-perchannel-xml")
            os.makedirs(channel)
            with open(os.path.join(channel, "xfce4-panel.xml"), "w") as f:
                f.write(XFCE_PANEL)
            self._spawn([XFCONFD], "xfconfd")  # the bus starts no services by itself
            argv, name = ["xfce4-panel", "--disable-wm-check"], "xfce4-panel"
        elif self.panel == "tint2":
            os.makedirs(os.path.join(config, "tint2"))
            with open(os.path.join(config, "tint2", "tint2rc"), "w") as f:
                f.write(TINT2RC)
            argv, name = ["tint2"], "tint2"
        elif self.panel == "lxqt-panel":
            # An LXQt session reads the packaged defaults from /usr/share as well.
            env["XDG_CONFIG_DIRS"] = "/etc/xdg:/usr/share"
            argv, name = ["lxqt-panel"], "lxqt-panel"
        elif self.panel == "lxqt-panel-items":
            os.makedirs(os.path.join(config, "lxqt"))
            with open(os.path.join(config, "lxqt", "panel.conf"), "w") as f:
                f.write(LXQT_ITEMS_ONLY)
            argv, name = ["lxqt-panel"], "lxqt-panel"
        else:
            raise ValueError(self.panel)
        program = self._spawn(argv, self.panel, env)
        if self.panel == "lxqt-panel-items":
            self.wait_for(lambda: self._item_host() or program.poll() is not None, 20,
                          "the panel's StatusNotifierItem host")
        else:
            self.wait_for(lambda: x.selection_owner("_NET_SYSTEM_TRAY_S0") or
                          program.poll() is not None, 20, "the panel's tray")
        if program.poll() is not None:
            raise RuntimeError("%s ended: %s" % (self.panel, program.stderr()))
        self.panel_window = self.wait_for(lambda: self._find_panel(name), 20, "the panel window")

    def _item_host(self):
        out = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
             "--object-path", "/StatusNotifierWatcher", "--method",
             "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
             "IsStatusNotifierHostRegistered"], env=self.env, capture_output=True, text=True,
            timeout=10)
        return "true" in out.stdout

    def _find_panel(self, name):
        wide = [w for w in self.windows() if name in [c.lower() for c in w["class"]] and
                w["width"] >= 200]
        return wide[0] if wide else None

    def panel_shot(self, path):
        w = self.panel_window
        self.run(["import", "-window", "root", "-crop",
                  "%dx%d+%d+%d" % (w["width"], w["height"], w["x"], w["y"]), path])
        return path


class PanelTest(unittest.TestCase):
    # The menu's pointer and rows as the menu tests drive them.
    move_pointer = staticmethod(MenuBoxTest.move_pointer)
    row = staticmethod(MenuBoxTest.row)
    choose = MenuBoxTest.choose

    def setUp(self):
        self.assertTrue(os.path.exists(NALVO), "no program at %r" % NALVO)
        self.dir = tempfile.mkdtemp(prefix="nalvo-panels.")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.shots = os.environ.get("NALVO_SCREENSHOTS")
        self.disc = reference_disc()

    # ---- what a user sees ----

    def icons(self, s):
        """The program's icons in the panel, in screen coordinates."""
        shot = s.panel_shot(os.path.join(self.dir, "panel-%d.png" % time.monotonic_ns()))
        px, py = s.panel_window["x"], s.panel_window["y"]
        return [(px + x, py + y, w, h) for x, y, w, h in find_icons(shot, self.disc)]

    def one_icon(self, s):
        icons = s.wait_for(lambda: self.icons(s), 20, "the icon in the panel")
        time.sleep(0.5)  # a second icon would have come by now
        icons = self.icons(s)
        self.assertEqual(len(icons), 1, icons)
        return icons[0]

    def texts(self, s):
        """The viewable windows that name what they show (menus, boxes, our tooltip), and that
        text; at any depth, since openbox frames the boxes. Where each is, as the same question
        that found it viewable says."""
        x = harness.XClient(s.display)
        found = []
        for w in s.windows():
            text = x.text(w["id"])
            if text is None:
                continue
            info = s.run(["xwininfo", "-id", str(w["id"])], check=False)
            if "IsViewable" not in info:
                continue
            fields = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)",
                                     info, re.M))
            if len(fields) == 4:
                w = dict(w, x=int(fields["Absolute upper-left X"]),
                         y=int(fields["Absolute upper-left Y"]), width=int(fields["Width"]),
                         height=int(fields["Height"]))
                found.append((w, text))
        return found

    def override_redirect_popups(self, s):
        """Mapped override-redirect windows on the root: menus and tooltips."""
        found = []
        for w in s.windows():
            if w["ancestors"] != [] or w["width"] <= 1:
                continue
            info = s.run(["xwininfo", "-id", str(w["id"])], check=False)
            if "IsViewable" in info and "Override Redirect State: yes" in info:
                found.append(w)
        return found

    @staticmethod
    def maps(p, library):
        with open("/proc/%d/maps" % p.pid) as f:
            return library in f.read()

    def media(self, name, seconds):
        path = os.path.join(self.dir, name)
        write_tone(path, seconds)
        return path

    def start(self, s, path):
        return s.start_program([NALVO, path], env={"PLATFORM_TRACE": "1"})

    # ---- the table ----

    def run_table(self, panel, desktop=None, path="XEmbed", tip_by="program"):
        with PanelSession(panel, desktop) as s:
            self.check_menu_and_exit(s, panel, path, tip_by)
            self.check_end_by_itself(s)
            self.check_failure_box(s)

    def check_menu_and_exit(self, s, panel, path, tip_by):
        p = self.start(s, self.media("long.wav", 40))
        left, top, w, h = self.one_icon(s)
        s.wait_for(lambda: p.tray_choice(), what="the tray's note")
        self.assertEqual(p.tray_choice()[0], path, p.stderr()[-2000:])
        x, y = left + w // 2, top + h // 2

        # Hovering shows the tip: the program's own tooltip by an XEmbed icon that the pointer
        # reaches (and still no GTK: it only plays); the panel's own where the panel draws the
        # icon itself (lxqt-panel: an item's ToolTip, a docked window's name).
        self.move_pointer(s, 640, 400)
        self.assertFalse(self.maps(p, "libXft"), "fonts are loaded for the first tooltip")
        before = {w["id"] for w in self.override_redirect_popups(s)}
        self.move_pointer(s, x, y)
        if tip_by == "program":
            tip = s.wait_for(lambda: [t for t in self.texts(s) if t[1] == "Nalvo"], 10,
                             "the tooltip")[0][0]
            self.assertLess(abs(tip["x"] + tip["width"] // 2 - x), tip["width"], tip)
            self.assertFalse(self.maps(p, "libgtk-3"), "a process that only plays maps no GTK")
        else:
            s.wait_for(lambda: [w for w in self.override_redirect_popups(s)
                                if w["id"] not in before and "nalvo_120" not in w["class"]], 10,
                       "the panel's tooltip")
            self.assertFalse([t for t in self.texts(s) if t[1] == "Nalvo"], "two tooltips")

        # A right press opens the menu by the pointer, with the program's items.
        s.xdotool("mousedown", 3)
        s.xdotool("mouseup", 3)
        menu = s.wait_for(lambda: [m for m in self.texts(s) if "\n-\n" in m[1]], 10,
                          "the menu")[0]
        mw, text = menu
        # At the pointer, or moved off the panel's strut by as much as the panel is high.
        self.assertTrue(mw["x"] - 6 <= x <= mw["x"] + mw["width"] + 6, (mw, x, y))
        near = min(abs(y - mw["y"]), abs(y - mw["y"] - mw["height"]))
        self.assertLessEqual(near, s.panel_window["height"] + 6, (mw, x, y))
        lines = text.split("\n")
        self.assertEqual(lines[1:], TRAY_ITEMS[1:])
        self.assertFalse([t for t in self.texts(s) if t[1] == "Nalvo"], "the press hid the tip")

        # The first item climbs while the menu stays open.
        def percent():
            now = [m[1] for m in self.texts(s) if "\n-\n" in m[1]]
            found = re.match(r"\[ \] (\d+)% long\.wav$", now[0].split("\n")[0]) if now else None
            return int(found.group(1)) if found else None
        first = s.wait_for(percent, 15, "the progress")
        s.wait_for(lambda: (percent() or 0) > first, 15, "the progress to climb")
        if self.shots:
            self.keep_shot(s, panel, mw, left)

        self.choose(s, menu, 3)  # 終了
        self.assertEqual(p.wait(15), 0)
        s.wait_for(lambda: not self.icons(s), 10, "the icon to leave the panel")

    def check_end_by_itself(self, s, seconds=2):
        p = self.start(s, self.media("short.wav", seconds))
        self.one_icon(s)
        self.assertEqual(p.wait(20), 0)
        s.wait_for(lambda: not self.icons(s), 10, "the icon to leave the panel")

    def check_failure_box(self, s):
        broken = os.path.join(self.dir, "broken.mid")
        with open(broken, "wb") as f:
            f.write(b"this is no media file\n" * 8)
        p = self.start(s, broken)
        s.wait_for(lambda: [t for t in self.texts(s) if t[1] == FAILED], 15, "the failure box")
        self.one_icon(s)
        self.assertIsNone(p.poll(), "the box waits for its answer")
        s.key("Return")
        self.assertEqual(p.wait(15), 0)
        s.wait_for(lambda: not self.icons(s), 10, "the icon to leave the panel")

    def keep_shot(self, s, panel, menu, icon_left):
        """The panel with the menu open, from the icon or the menu, whichever is further left,
        across to the menu's far edge and at least 420 pixels."""
        pw = s.panel_window
        top = min(pw["y"], menu["y"]) - 4
        bottom = max(pw["y"] + pw["height"], menu["y"] + menu["height"]) + 4
        left = max(0, min(menu["x"], icon_left, 1280 - 420) - 8)
        right = min(1280, max(menu["x"] + menu["width"] + 4, left + 420))
        s.run(["import", "-window", "root", "-crop",
               "%dx%d+%d+%d" % (right - left, bottom - top, left, max(0, top)),
               os.path.join(self.shots, "panel-%s.png" % panel)])

    # ---- the panels ----

    def test_xfce4_panel_on_xfce(self):
        self.run_table("xfce4-panel", desktop="XFCE")

    def test_xfce4_panel_elsewhere(self):
        self.run_table("xfce4-panel")

    def test_lxqt_panel(self):
        self.run_table("lxqt-panel", tip_by="panel")

    def test_lxqt_panel_items_only(self):
        self.run_table("lxqt-panel-items", path="StatusNotifierItem", tip_by="panel")

    def test_tint2(self):
        self.run_table("tint2")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    NALVO = os.path.abspath(sys.argv[1])
    harness.end_on_signals()
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
