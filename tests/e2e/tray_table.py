"""tray_table.py: the one table of checks that every desktop's tray runs (panels_test.py,
shells_test.py, x11_desktops.py), on a session that shows the tray as a user sees it.

A user finds the icon, and the menu the tray opens, by what is on the screen, so the table does
too: the icon by its pixels (the shape of its blue disc), the menu as the region a right click
changes (a screenshot before and after), its rows as bands of text pixels, the separator as a
thin line between them, the progress as the first row's pixels changing, the check mark as new
pixels left of where the rows' labels begin. Where the menu is the program's own GTK popup its
_NALVO_TEXT property says the texts too; where the shell draws the menu from the item's
dbusmenu, GetLayout over D-Bus says them. Those are second checks, after what the user sees.

The checks, in one session (a shell takes a while to start):
    exactly one icon in the panel, and the tray the trace names is the one expected;
    the tooltip where the shell shows one (ours by an XEmbed icon, else the shell's own);
    a right click opens the menu beside the icon (within the panel's height of it, on screen),
      with three rows of text and a separator after the first;
    the first row climbs while it stays open;
    choosing the first row shows the check mark on the next opening;
    a click elsewhere closes the menu with nothing chosen, and, where the shell drew the menu,
      the process still maps no GTK;
    バージョン情報 opens the version dialog;
    終了 ends the program with 0 and the icon leaves the panel;
    a file that ends by itself ends it with 0 and the icon leaves;
    the failure message shows with the icon in the panel, and its answer ends the program with 0.

What a session offers the table (harness.Session gives start_program, display, env, run and
wait_for; a session class adds the rest):
    name                     the shell's name, for messages and the kept screenshot
    expected_tray            "XEmbed" or "StatusNotifierItem": what the trace's tray note names
    tooltip                  "program" (the XEmbed icon's own), "shell" (drawn by the shell), None
    panel_rect()             (x, y, width, height) on screen of the panel that shows the icon
    screen_size()            (width, height) of the screen
    shot(path)               a PNG of the whole screen, as it is shown
    pointer_move(x, y)       the pointer there; returns once the server has it
    pointer_click(x, y, button)  moves there and clicks button (1 left, 3 right)
    elsewhere()              a point off the panel where a click does nothing
    menu_over_panel          True where the shell's menu may cover the panel (it opens at the
                             pointer) and nothing in the panel changes by itself: the search
                             for the menu then leaves out only the icon's button, not the panel
    panel_mask(icon)         where present, what of the panel the search for the menu leaves
                             out (else all of panel_rect()), for a panel whose window reaches
                             beyond its bar where the menu may cover it
    answer_box(window)       answers a message box or dialog of the program (an X window dict)
                             as a user does: a click in it, then Enter
XDesktop gives an X session all but name, expected_tray, tooltip and panel_rect(). A test:

    class MyTest(unittest.TestCase, tray_table.TrayTable):
        def setUp(self):
            self.table_setup(NALVO)
        def test_my_panel(self):
            with MySession() as s:           # harness.Session + tray_table.XDesktop
                self.run_table(s)
    if __name__ == "__main__":
        script_main.main(__doc__)            # NALVO from the command line
With NALVO_SCREENSHOTS=DIR the table keeps DIR/tray-<name>.png: the panel with the menu open.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness  # noqa: E402
from menu_box_test import FAILED, TRAY_ITEMS, write_tone  # noqa: E402

APP_ICON = os.path.join(HERE, "..", "..", "res", "app.ico")
VERSION_TEXT = "Nalvo Version 1.20\n"


# ---- pixels ----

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


class Picture:
    """A PNG's pixels (or a rectangle of them), 8-bit RGB."""

    def __init__(self, png, rect=None):
        args = ["convert", png]
        if rect:
            args += ["-crop", "%dx%d+%d+%d" % (rect[2], rect[3], rect[0], rect[1]), "+repage"]
        size = subprocess.run(["convert", png] + args[2:] + ["-format", "%w %h", "info:"],
                              check=True, capture_output=True, text=True,
                              timeout=30).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.raw = subprocess.run(args + ["-depth", "8", "rgb:-"], check=True,
                                  capture_output=True, timeout=30).stdout

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.raw[i:i + 3]


def find_icons(png, disc, rect=None):
    """The places (x, y, width, height, in the picture) whose blue pixels have the disc's shape:
    each cluster of blue pixels, icon-sized, compared pixel by pixel with the disc scaled to it.
    With rect, only that part of the picture is searched (places stay the picture's)."""
    picture = Picture(png, rect)
    width, height = picture.width, picture.height
    raw = picture.raw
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
            dx, dy = (rect[0], rect[1]) if rect else (0, 0)
            found.append((left + dx, top + dy, w, h))
    return found


def changed_regions(before, after, masked=None):
    """The regions where two screenshots differ, as (x, y, width, height, changed pixels),
    largest first: the difference's pixels, grown a little so that a menu's text and frame make
    one region. masked: a rectangle left out of the comparison (the panel, whose button lights
    up under the pointer)."""
    args = ["convert", before, after]
    if masked:
        x, y, w, h = masked
        draw = ["-fill", "black", "-draw", "rectangle %d,%d %d,%d" % (x, y, x + w - 1, y + h - 1)]
        args = ["convert", "(", before] + draw + [")", "(", after] + draw + [")"]
    out = subprocess.run(
        args + ["-compose", "difference", "-composite", "-colorspace", "gray", "-threshold", "6%",
                "-morphology", "Dilate", "Square:5", "-define",
                "connected-components:verbose=true", "-connected-components", "8", "null:"],
        check=True, capture_output=True, text=True, timeout=60).stdout
    found = []
    for m in re.finditer(r"^\s*\d+: (\d+)x(\d+)\+(\d+)\+(\d+) \S+ (\d+) (\S+)", out, re.M):
        w, h, x, y, area, colour = m.groups()
        level = re.match(r"[a-z]+\((\d+)", colour)
        if colour == "white" or (level and int(level.group(1)) >= 128):
            found.append((int(x), int(y), int(w), int(h), int(area)))
    return sorted(found, key=lambda r: -r[4])


class MenuRows:
    """A menu's rows as a user sees them: bands of text pixels in its picture. The background is
    the picture's commonest colour; the interior the columns and rows mostly of it (a frame, a
    shadow or an arrow lies outside); a band is a run of rows with text pixels, a separator a
    band at most 3 pixels high across much of the width, or a fainter line between two rows of
    text."""

    def __init__(self, png, rect):
        self.rect = rect
        p = Picture(png, rect)
        self.picture = p
        counts = {}
        for i in range(0, len(p.raw), 3):
            key = p.raw[i:i + 3]
            counts[key] = counts.get(key, 0) + 1
        self.background = max(counts, key=counts.get)
        bg = self.background

        def ink(x, y):
            # Faint enough for a separator's light line, strong enough to skip a gradient.
            px = p.pixel(x, y)
            return sum(abs(px[k] - bg[k]) for k in range(3)) > 30

        def plain(x, y):
            px = p.pixel(x, y)
            return sum(abs(px[k] - bg[k]) for k in range(3)) <= 12
        cols = [x for x in range(p.width)
                if sum(plain(x, y) for y in range(p.height)) >= p.height // 2]
        rows = [y for y in range(p.height)
                if sum(plain(x, y) for x in range(p.width)) >= p.width // 2]
        if not cols or not rows:
            raise AssertionError("no menu's background in %r" % (rect,))
        self.left, self.right = cols[0] + 2, cols[-1] - 2
        self.top, self.bottom = rows[0], rows[-1]
        self.ink = ink
        bands, start = [], None
        for y in range(self.top, self.bottom + 2):
            inked = y <= self.bottom and any(ink(x, y) for x in range(self.left, self.right + 1))
            if inked and start is None:
                start = y
            elif not inked and start is not None:
                bands.append((start, y - 1))
                start = None
        self.bands = []
        for top, bottom in bands:
            xs = [x for x in range(self.left, self.right + 1)
                  if any(ink(x, y) for y in range(top, bottom + 1))]
            thin = bottom - top + 1 <= 3 and xs[-1] - xs[0] >= (self.right - self.left) * 0.4
            self.bands.append({"top": top, "bottom": bottom, "left": xs[0], "right": xs[-1],
                               "kind": "line" if thin else "text"})
        self._faint_lines(plain)
        # Lines before the first text and after the last are the frame's, not separators, and
        # so is what touches the interior's top or bottom (rounded corners).
        while self.bands and (self.bands[0]["kind"] != "text" or
                              self.bands[0]["top"] <= self.top):
            self.bands.pop(0)
        while self.bands and (self.bands[-1]["kind"] != "text" or
                              self.bands[-1]["bottom"] >= self.bottom):
            self.bands.pop()

    def _faint_lines(self, plain):
        """Separators fainter than text (Budgie 10.9's dark theme draws one 5 levels off the
        background): between two text bands, a run of at most 3 rows off the background across
        most of the interior's width."""
        width = self.right - self.left + 1
        found = []
        for above, below in zip(self.bands, self.bands[1:]):
            if above["kind"] != "text" or below["kind"] != "text":
                continue
            lined = [y for y in range(above["bottom"] + 1, below["top"])
                     if sum(not plain(x, y) for x in range(self.left, self.right + 1)) >=
                     width * 0.6]
            if lined and lined[-1] - lined[0] + 1 == len(lined) <= 3:
                found.append({"top": lined[0], "bottom": lined[-1], "left": self.left,
                              "right": self.right, "kind": "line"})
        self.bands = sorted(self.bands + found, key=lambda b: b["top"])

    def kinds(self):
        return [b["kind"] for b in self.bands]

    def texts(self):
        return [b for b in self.bands if b["kind"] == "text"]

    def centre(self, index):
        """The screen point of the middle of text row index."""
        b = self.texts()[index]
        return (self.rect[0] + (self.left + self.right) // 2,
                self.rect[1] + (b["top"] + b["bottom"] + 1) // 2)

    def ink_in(self, index, left, right):
        """How many text pixels text row index has between two columns of the picture."""
        b = self.texts()[index]
        return sum(self.ink(x, y) for y in range(b["top"], b["bottom"] + 1)
                   for x in range(max(left, self.left), min(right, self.right + 1)))

    def row_pixels(self, index):
        b = self.texts()[index]
        w = self.picture.width
        return b"".join(self.picture.raw[(y * w + self.left) * 3:(y * w + self.right + 1) * 3]
                        for y in range(b["top"], b["bottom"] + 1))


# ---- the item's menu over D-Bus, as the shell reads it ----

def dbusmenu_labels(session, pid):
    """The labels of the root's children in the dbusmenu of the program's item (the process
    pid), or None while it has no item or no menu: [(label, toggle-state)]."""
    from gi.repository import Gio, GLib
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
             Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    bus = Gio.DBusConnection.new_for_address_sync(session.bus_address, flags, None, None)
    try:
        def call(name, path, interface, method, args, reply):
            return bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply),
                                 Gio.DBusCallFlags.NO_AUTO_START, 5000, None).unpack()
        try:
            items = call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher",
                                               "RegisteredStatusNotifierItems")), "(v)")[0]
        except GLib.Error:
            return None
        for item in items:
            name, _, path = item.partition("/")
            path = "/" + path if path else "/StatusNotifierItem"
            try:
                owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                             GLib.Variant("(s)", (name,)), "(u)")[0]
                if owner != pid:
                    continue
                menu = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                            GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                            "(v)")[0]
                layout = call(name, menu, "com.canonical.dbusmenu", "GetLayout",
                              GLib.Variant("(iias)", (0, 1, [])), "(u(ia{sv}av))")[1]
            except GLib.Error:
                return None
            return [(child[1].get("label", "-" if child[1].get("type") == "separator" else ""),
                     child[1].get("toggle-state")) for child in layout[2]]
        return None
    finally:
        bus.close_sync(None)


# ---- what an X desktop offers the table ----

def shown_place(session, window_id):
    """Where a viewable window is on the screen now, and its size: {x, y, width, height}; None
    while it is not shown or once it has gone."""
    info = session.run(["xwininfo", "-id", str(window_id)], check=False)
    if "IsViewable" not in info:
        return None
    fields = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)",
                             info, re.M))
    if len(fields) != 4:
        return None
    return {"x": int(fields["Absolute upper-left X"]), "y": int(fields["Absolute upper-left Y"]),
            "width": int(fields["Width"]), "height": int(fields["Height"])}


class XDesktop:
    """The table's interface for a harness.Session on an X server: screenshots with import,
    the pointer with xdotool (XTEST), a box answered by Enter. A class adds name,
    expected_tray, tooltip and panel_rect()."""

    def screen_size(self):
        out = self.run(["xdpyinfo"])
        w, h = re.search(r"dimensions:\s+(\d+)x(\d+) pixels", out).groups()
        return int(w), int(h)

    def shot(self, path):
        self.run(["import", "-window", "root", path])
        return path

    def pointer_move(self, x, y):
        # Not "mousemove --sync": that waits for a motion that never comes when the pointer is
        # already there.
        self.xdotool("mousemove", x, y)
        self.wait_for(lambda: self.xdotool("getmouselocation").startswith("x:%d y:%d " % (x, y)),
                      what="the pointer")

    def pointer_click(self, x, y, button):
        self.pointer_move(x, y)
        self.xdotool("click", button)

    def elsewhere(self):
        w, h = self.screen_size()
        return w // 2, h // 2

    def answer_box(self, window):
        # A click in the box first: a window manager that keeps a new window from taking the
        # focus (mutter) gives it on a click. A loaded window manager gives it a while after the
        # click (and may still be placing the box), and a key pressed before then goes to the
        # window that had it: Enter waits for the focus, and is pressed again while the box
        # stays up, as a user would.
        for attempt in range(3):
            where = shown_place(self, window["id"]) or window
            self.pointer_click(where["x"] + 8, where["y"] + 8, 1)
            try:
                self.wait_for(lambda: self._has_focus(window), 10, "the box's focus")
            except AssertionError:
                pass  # some window managers focus a frame of their own: Enter reaches it still
            self.key("Return")
            try:
                self.wait_for(lambda: not self.viewable(window["id"]), 5, "the box to close")
                return
            except AssertionError:
                pass

    def _has_focus(self, window):
        out = self.run(["xdotool", "getwindowfocus", "-f"], check=False).split()
        if not out or not out[0].isdigit():
            return False  # no window has it (PointerRoot, None)
        focus = int(out[0])
        if focus == window["id"]:
            return True
        return any(w["id"] == focus and window["id"] in w["ancestors"] for w in self.windows())


# ---- the table ----

class TrayTable:
    """A unittest.TestCase mixin: run_table(session) runs the checks above on a started session.
    The test's setUp calls table_setup with the program under test."""

    mask = None  # what the search for the menu leaves out: the panel, or the icon's button

    def table_setup(self, program):
        self.assertTrue(os.path.exists(program), "no program at %r" % program)
        self.program = program
        self.dir = tempfile.mkdtemp(prefix="nalvo-tray.")
        if not os.environ.get("NALVO_KEEP_E2E"):
            self.addCleanup(shutil.rmtree, self.dir, True)
        self.disc = reference_disc()
        self.shots = os.environ.get("NALVO_SCREENSHOTS")
        self._shot_count = 0

    def screen_shot(self, s):
        self._shot_count += 1
        return s.shot(os.path.join(self.dir, "shot-%03d.png" % self._shot_count))

    # ---- what a user sees ----

    def icons(self, s):
        """The program's icons in the panel, in screen coordinates."""
        return find_icons(self.screen_shot(s), self.disc, s.panel_rect())

    def one_icon(self, s, program=None):
        # A loaded machine takes seconds for each shot of a whole desktop.
        try:
            s.wait_for(lambda: self.icons(s), 60, "the icon in the panel")
        except AssertionError as e:
            note = program.tray_choice() if program is not None else None
            raise AssertionError("%s; the program's tray note: %r" % (e, note)) from None
        last = [None]

        def steady():
            # A second icon would have come by now, and the tray's entries have their places.
            time.sleep(1)
            now = self.icons(s)
            still = now == last[0]
            last[0] = now
            return still
        s.wait_for(steady, 30, "the tray's icons to stand still")
        icons = last[0]
        self.assertEqual(len(icons), 1, icons)
        return icons[0]

    def texts(self, s):
        """The viewable X windows of the program that name what they show (our menus, boxes,
        tooltip) and that text, at any depth (window managers frame the boxes), placed where
        the same question that found them viewable says."""
        x = harness.XClient(s.display)
        found = []
        for w in s.windows():
            text = x.text(w["id"])
            if text is None:
                continue
            placed = shown_place(s, w["id"])
            if placed:
                found.append((dict(w, **placed), text))
        return found

    def our_menu(self, s):
        """The program's own GTK popup, when it is open: (window, text)."""
        menus = [m for m in self.texts(s) if "\n-\n" in m[1]]
        return menus[0] if menus else None

    @staticmethod
    def maps(p, library):
        with open("/proc/%d/maps" % p.pid) as f:
            return library in f.read()

    def media(self, name, seconds):
        path = os.path.join(self.dir, name)
        if not os.path.exists(path):
            write_tone(path, seconds)
        return path

    def start(self, s, path):
        return s.start_program([self.program, path], env={"PLATFORM_TRACE": "1"})

    def settled_region(self, s, before, what, gone=False, timeout=30):
        """Waits until what a right click (or a click) changed has stopped changing (menus fade
        and slide in), and returns the largest changed region and the shot that shows it; with
        gone, waits until nothing menu-sized differs from before. A shot and its comparison take
        seconds on a loaded machine, and settling takes two alike: hence the long timeout."""
        last = [None]
        result = [None]

        def steady():
            now = self.screen_shot(s)
            regions = [r for r in changed_regions(before, now, self.mask)
                       if r[2] >= 40 and r[3] >= 30]
            if gone:
                return not regions
            if not regions:
                last[0] = None
                return False
            rect = regions[0][:4]
            if rect == last[0]:
                result[0] = (rect, now)
                return True
            last[0] = rect
            return False
        s.wait_for(steady, timeout, what)
        return result[0]

    def open_menu(self, s, icon, baseline):
        """Right-clicks the icon and returns the menu's rectangle, its rows and the shot."""
        x, y = icon[0] + icon[2] // 2, icon[1] + icon[3] // 2
        if getattr(s, "menu_over_panel", False):
            # Only the icon's button, lit under the pointer, is left out of the comparison.
            self.mask = (icon[0] - 10, icon[1] - 10, icon[2] + 20, icon[3] + 20)
        elif hasattr(s, "panel_mask"):
            self.mask = s.panel_mask(icon)
        else:
            self.mask = s.panel_rect()
        s.pointer_click(x, y, 3)
        rect, shot = self.settled_region(s, baseline, "the menu to open", timeout=60)
        if rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3]:
            # A menu that opens at the pointer lights up the row under it; the rows are read
            # with the pointer off the menu, as a user would look at them.
            s.pointer_move(*s.elsewhere())
            rect, shot = self.settled_region(s, baseline, "the menu with no row lit")
        rows = MenuRows(shot, rect)
        return rect, rows, shot

    def quiet_baseline(self, s):
        """A shot with the pointer off the panel and nothing open over it."""
        s.pointer_move(*s.elsewhere())
        time.sleep(0.8)  # a tooltip that was up fades
        return self.screen_shot(s)

    def close_menu_elsewhere(self, s, baseline):
        s.pointer_click(*s.elsewhere(), 1)
        self.settled_region(s, baseline, "the menu to close", gone=True)

    # ---- the checks ----

    def run_table(self, s):
        self.check_menu(s)
        self.check_end_by_itself(s)
        self.check_failure_box(s)

    def check_menu(self, s):
        # Long enough to outlast the table's dozens of shots of a whole desktop on a loaded
        # machine, each a few seconds there; 終了 ends it.
        p = self.start(s, self.media("long.wav", 150))
        # The player's media controls come onto the bus a moment after it starts, and a tray may
        # then show an entry of its own for them (Plasma's does), moving the icons: aim after.
        player = "org.mpris.MediaPlayer2.nalvo.instance%d" % p.pid
        s.wait_for(lambda: s.has_name(player), 30, "the media controls on the bus")
        icon = self.one_icon(s, p)
        s.wait_for(lambda: p.tray_choice(), what="the tray's note")
        self.assertEqual(p.tray_choice()[0], s.expected_tray, p.stderr()[-2000:])
        x, y = icon[0] + icon[2] // 2, icon[1] + icon[3] // 2
        panel = s.panel_rect()
        screen_w, screen_h = s.screen_size()

        baseline = self.quiet_baseline(s)
        self.assertFalse(self.maps(p, "libXft"), "fonts are loaded for the first tooltip")
        self.check_tooltip(s, p, x, y, baseline)
        self.assertFalse(self.maps(p, "libgtk-3"), "a process that only plays maps no GTK")

        # A right click opens the menu beside the icon, on screen, with its rows.
        rect, rows, shot = self.open_menu(s, icon, baseline)
        mx, my, mw, mh = rect
        self.assertTrue(mx - 6 <= x <= mx + mw + 6, (rect, x, y))
        near = min(abs(y - my), abs(y - my - mh))
        self.assertLessEqual(near, panel[3] + 12, (rect, x, y, panel))
        self.assertTrue(mx >= 0 and my >= 0 and mx + mw <= screen_w and my + mh <= screen_h,
                        (rect, screen_w, screen_h))
        self.assertEqual(rows.kinds(), ["text", "line", "text", "text"], rows.bands)
        ours = self.our_menu(s)
        if s.tooltip == "program":
            self.assertFalse([t for t in self.texts(s) if t[1] == "Nalvo"],
                             "the press hid the tip")

        # The first row climbs while the menu stays open: its pixels change, and the text says
        # a greater percentage (our popup's property, or the item's dbusmenu).
        first_pixels = rows.row_pixels(0)

        def climbed():
            # A shot taken while the shell redraws the menu may hold no row yet: not climbed.
            now = MenuRows(self.screen_shot(s), rect)
            return bool(now.texts()) and now.row_pixels(0) != first_pixels
        s.wait_for(climbed, 15, "the first row to change")
        if ours:
            self.assertEqual(ours[1].split("\n")[1:], TRAY_ITEMS[1:])
        else:
            labels = dbusmenu_labels(s, p.pid)
            self.assertIsNotNone(labels, "the shell drew a menu the item does not export")
            self.assertEqual([label for label, _ in labels[1:]], ["-", "バージョン情報", "終了"])
        first = s.wait_for(lambda: self.percent(s, p), 15, "the progress")
        s.wait_for(lambda: (self.percent(s, p) or 0) > first, 15, "the progress to climb")
        if self.shots:
            self.keep_shot(s, rect, icon)

        # Choosing the first row switches repeat on: the check mark shows on the next opening,
        # left of where the labels begin (終了's first text pixel).
        label_left = rows.texts()[2]["left"]
        mark_before = rows.ink_in(0, rows.left, label_left - 1)
        s.pointer_move(*rows.centre(0))
        time.sleep(0.2)  # the row under the pointer lights up first
        s.pointer_click(*rows.centre(0), 1)
        self.settled_region(s, baseline, "the menu to close", gone=True)
        s.wait_for(lambda: trace(p).calls("user32", "CheckMenuItem"), 10, "the mark to be set")
        baseline = self.quiet_baseline(s)
        rect, rows, shot = self.open_menu(s, icon, baseline)
        label_left = rows.texts()[2]["left"]
        self.assertGreater(rows.ink_in(0, rows.left, label_left - 1), mark_before + 8,
                           "no check mark at the first row")
        if not self.our_menu(s):
            self.assertEqual(dbusmenu_labels(s, p.pid)[0][1], 1, "the item's toggle-state")

        # A click elsewhere closes it with nothing chosen.
        checks = len(trace(p).calls("user32", "CheckMenuItem"))
        self.close_menu_elsewhere(s, baseline)
        time.sleep(0.5)
        self.assertIsNone(p.poll())
        self.assertEqual(len(trace(p).calls("user32", "CheckMenuItem")), checks)
        self.assertFalse([t for t in self.texts(s) if t[1].startswith(VERSION_TEXT)])
        if s.expected_tray == "StatusNotifierItem" and not ours:
            self.assertFalse(self.maps(p, "libgtk-3"),
                             "a process whose menu the shell draws maps no GTK")

        # バージョン情報 opens the version dialog; its answer leaves the program playing.
        rect, rows, shot = self.open_menu(s, icon, baseline)
        s.pointer_move(*rows.centre(1))
        time.sleep(0.2)
        s.pointer_click(*rows.centre(1), 1)
        dialog = s.wait_for(lambda: [t for t in self.texts(s) if t[1].startswith(VERSION_TEXT)],
                            15, "the version dialog")[0][0]
        s.answer_box(dialog)
        s.wait_for(lambda: not [t for t in self.texts(s) if t[1].startswith(VERSION_TEXT)],
                   15, "the version dialog to close")
        self.assertIsNone(p.poll())

        # 終了 ends it with 0 and the icon leaves.
        baseline = self.quiet_baseline(s)
        rect, rows, shot = self.open_menu(s, icon, baseline)
        s.pointer_move(*rows.centre(2))
        time.sleep(0.2)
        s.pointer_click(*rows.centre(2), 1)
        self.assertEqual(p.wait(15), 0)
        s.wait_for(lambda: not self.icons(s), 10, "the icon to leave the panel")

    def check_tooltip(self, s, p, x, y, baseline):
        """Hovering shows the tip where the shell shows one: the program's own by an XEmbed icon
        that the pointer reaches (and still no GTK: it only plays), the shell's own where it
        draws the icon itself (from an item's ToolTip, a docked window's name)."""
        s.pointer_move(x, y)
        if s.tooltip == "program":
            tip = s.wait_for(lambda: [t for t in self.texts(s) if t[1] == "Nalvo"], 30,
                             "the tooltip")[0][0]
            self.assertLess(abs(tip["x"] + tip["width"] // 2 - x), tip["width"], tip)
        elif s.tooltip == "shell":
            def tip():
                regions = changed_regions(baseline, self.screen_shot(s), s.panel_rect())
                return [r for r in regions if r[2] >= 16 and r[3] >= 10 and
                        abs(r[0] + r[2] // 2 - x) < max(r[2], 80)]
            # Each look is a whole screenshot and its comparison: a few seconds on a loaded machine.
            s.wait_for(tip, 30, "the shell's tooltip")
            self.assertFalse([t for t in self.texts(s) if t[1] == "Nalvo"], "two tooltips")

    def percent(self, s, p):
        """The percentage the first item says: our popup's text, or the item's dbusmenu."""
        ours = self.our_menu(s)
        if ours:
            found = re.match(r"\[[ x]\] (\d+)% long\.wav$", ours[1].split("\n")[0])
        else:
            labels = dbusmenu_labels(s, p.pid) or [("", None)]
            found = re.match(r"(\d+)% long\.wav$", labels[0][0])
        return int(found.group(1)) if found else None

    def check_end_by_itself(self, s):
        # Long enough to outlast finding the icon twice: on a loaded machine a shot of a whole
        # Plasma 6 or GNOME 48 desktop takes seconds.
        p = self.start(s, self.media("short.wav", 20))
        self.one_icon(s, p)
        self.assertEqual(p.wait(40), 0)
        s.wait_for(lambda: not self.icons(s), 10, "the icon to leave the panel")

    def check_failure_box(self, s):
        broken = os.path.join(self.dir, "broken.mid")
        with open(broken, "wb") as f:
            f.write(b"this is no media file\n" * 8)
        p = self.start(s, broken)
        box = s.wait_for(lambda: [t for t in self.texts(s) if t[1] == FAILED], 15,
                         "the failure box")[0][0]
        self.one_icon(s, p)
        self.assertIsNone(p.poll(), "the box waits for its answer")
        s.answer_box(box)
        self.assertEqual(p.wait(15), 0)
        s.wait_for(lambda: not self.icons(s), 10, "the icon to leave the panel")

    def keep_shot(self, s, menu, icon):
        """The panel with the menu open: from the icon or the menu, whichever is further left,
        across to the menu's far edge and at least 420 pixels, and down over both."""
        px, py, pw, ph = s.panel_rect()
        screen_w, screen_h = s.screen_size()
        top = max(0, min(py, menu[1]) - 4)
        bottom = min(screen_h, max(py + ph, menu[1] + menu[3]) + 4)
        left = max(0, min(menu[0], icon[0], screen_w - 420) - 8)
        right = min(screen_w, max(menu[0] + menu[2] + 4, left + 420))
        shot = self.screen_shot(s)
        subprocess.run(["convert", shot, "-crop",
                        "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage",
                        os.path.join(self.shots, "tray-%s.png" % s.name)], check=True,
                       timeout=30)


def trace(p):
    return harness.trace(p)
