#!/usr/bin/python3
"""x11_desktops.py: whole X11 desktops of Debian 12 for the end-to-end tests, each brought up by its
own session manager under Xvfb on a private desktop (harness.py): its own bus (which, as on a
desktop, starts services on demand: the panel's applets, dconf), home and null-sink sound server,
and a private stand-in for the system bus. Each offers what tray_table.py's table asks of a
session (x11_desktops_test.py runs it):

    MateSession       mate-session: marco, mate-panel with its notification area (top panel),
                      which is the item watcher and a host too: the program shows an item
    CinnamonSession   cinnamon-session: Cinnamon 5.6 (muffin) and its panel, with xapp-sn-watcher
                      handing items to the panel's XApp applet: the program shows an item
    BudgieSession     Budgie's session (gnome-session --builtin on 10.7, budgie-session on 10.9):
                      budgie-wm, budgie-panel, whose System Tray applet is an XEmbed tray alone
                      on 10.7 (the program docks there) and an item host alone on 10.9

Run from the command line, it brings one desktop up and runs a command inside it:
    x11_desktops.py mate|cinnamon|budgie -- COMMAND ARGS...
"""
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness  # noqa: E402
import tray_table  # noqa: E402
from panels_test import PanelSession  # noqa: E402


class DesktopSession(harness.Session, tray_table.XDesktop):
    """A desktop's session manager and what it starts, up until its panel has docked a tray,
    reserved its edge of the screen and, where the desktop has one, registered its item host."""

    bus_services = True
    name = None  # for the logs and the command line
    argv = None  # the session manager
    edge = None  # the screen edge of the panel that holds the tray
    hosts_items = None  # whether the desktop registers a StatusNotifierHost
    xembed_tray = True  # whether its panel owns the XEmbed tray selection
    expected_tray = None  # the tray the program takes there: the item where a host is
    tooltip = None  # whose tooltip shows by the icon (tray_table.py)
    environment = {}  # what the desktop's display manager would set
    # Autostarted programs a test desktop leaves out: the session's sound server is the
    # harness's null sink; the network applet finds no NetworkManager on the stand-in system bus
    # and docks its icon whenever it gets round to it, on a loaded machine after the session has
    # settled, moving the icons already in the tray (MATE's and Budgie's own entry for it).
    hidden = ("pulseaudio.desktop", "nm-applet.desktop",
              "org.buddiesofbudgie.BudgieDesktopNmApplet.desktop")

    def __init__(self):
        super().__init__(tray="none", pulse=True)
        self.panel_window = None
        self.session = None

    def _start(self):
        super()._start()
        self._start_bus("system")
        config = os.path.join(self.dir, ".config")
        autostart = os.path.join(config, "autostart")
        os.makedirs(autostart, exist_ok=True)
        for entry in self.hidden:
            # mate-session takes a user's entry without Exec for a broken one and runs the
            # system's instead.
            with open(os.path.join(autostart, entry), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=true\nHidden=true\n"
                        % entry)
        self.env.update({"XDG_SESSION_TYPE": "x11", "XDG_CONFIG_HOME": config})
        self.env.update(self.environment)
        self._prepare(config)
        x = harness.XClient(self.display)
        self.session = self._spawn(self.argv, self.name)
        if self.xembed_tray:
            self.wait_for(lambda: x.selection_owner("_NET_SYSTEM_TRAY_S0") or
                          self.session.poll() is not None, 40, "the panel's tray")
        if self.session.poll() is not None:
            raise RuntimeError("%s ended: %s" % (self.name, self.session.stderr()[-3000:]))
        self.panel_window = self.wait_for(self._reserved_edge, 40, "the panel's strut")
        if self.hosts_items:
            self.wait_for(self.item_host, 30, "the desktop's StatusNotifierHost")
        if not self.xembed_tray and x.selection_owner("_NET_SYSTEM_TRAY_S0"):
            raise RuntimeError("%s: a tray owns the XEmbed selection" % self.name)
        self._settle()

    def _prepare(self, config):
        """Writes what the desktop needs in the user's configuration before it starts."""

    def _reserved_edge(self):
        """The band of the screen the panel keeps for itself: between the work area
        (_NET_WORKAREA, what the window manager leaves to windows) and the panel's edge."""
        out = self.run(["xprop", "-root", "-notype", "_NET_WORKAREA", "_NET_DESKTOP_GEOMETRY"],
                       check=False)
        area = re.search(r"_NET_WORKAREA = (\d+), (\d+), (\d+), (\d+)", out)
        size = re.search(r"_NET_DESKTOP_GEOMETRY = (\d+), (\d+)", out)
        if not area or not size:
            return None
        ax, ay, aw, ah = (int(v) for v in area.groups())
        width, height = (int(v) for v in size.groups())
        if self.edge == "top" and ay > 0:
            return {"x": 0, "y": 0, "width": width, "height": ay}
        if self.edge == "bottom" and ay + ah < height:
            return {"x": 0, "y": ay + ah, "width": width, "height": height - ay - ah}
        return None

    def _settle(self):
        """Waits until the panel has stopped changing (its applets come in one by one)."""
        path = os.path.join(self.dir, "settle.png")
        last = None
        steady = 0
        deadline = time.monotonic() + 30
        while steady < 3 and time.monotonic() < deadline:
            time.sleep(0.3)
            x, y, w, h = self.panel_rect()
            self.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), path])
            with open(path, "rb") as f:
                now = f.read()
            steady = steady + 1 if now == last else 0
            last = now

    # Whether a StatusNotifierHost is registered with the panel's watcher.
    item_host = PanelSession._item_host

    def panel_rect(self):
        w = self.panel_window
        return w["x"], w["y"], w["width"], w["height"]


class MateSession(DesktopSession):
    name = "mate"
    argv = ["mate-session"]
    edge = "top"  # the default layout's notification area
    hosts_items = True  # the notification area is also the watcher and a host
    expected_tray = "StatusNotifierItem"
    tooltip = "shell"
    environment = {"XDG_CURRENT_DESKTOP": "MATE", "DESKTOP_SESSION": "mate"}

    def _prepare(self, config):
        # No file manager draws this desktop (Caja is not installed), so the settings daemon is to
        # draw the background at once rather than 8 s after the session is up, which on a loaded
        # machine is in the middle of the table's screenshots.
        self.run(["gsettings", "set", "org.mate.background", "show-desktop-icons", "false"])


class CinnamonSession(DesktopSession):
    name = "cinnamon"
    argv = ["cinnamon-session", "--session", "cinnamon"]
    edge = "bottom"
    hosts_items = True  # xapp-sn-watcher, which hands the items to the panel's XApp applet
    expected_tray = "StatusNotifierItem"
    tooltip = "shell"
    environment = {"XDG_CURRENT_DESKTOP": "X-Cinnamon", "DESKTOP_SESSION": "cinnamon",
                   "XDG_SESSION_DESKTOP": "cinnamon"}
    # Blueman (a recommendation of Cinnamon's) puts up an error box on a machine without
    # Bluetooth.
    hidden = DesktopSession.hidden + ("blueman.desktop",)


class BudgieSession(DesktopSession):
    """Budgie's System Tray applet is an XEmbed tray alone up to 10.8 (Debian 12's 10.7) and a
    StatusNotifierItem host alone from 10.9 (Debian 13's); its plugin file says which."""

    name = "budgie"
    argv = ["budgie-desktop"]
    edge = "bottom"
    environment = {"XDG_CURRENT_DESKTOP": "Budgie:GNOME", "DESKTOP_SESSION": "budgie-desktop"}
    SESSION = "org.buddiesofbudgie.BudgieDesktop.session"
    TRAY_APPLET = ("/usr/lib/budgie-desktop/plugins/org.budgie-desktop.applet.tray/"
                   "TrayApplet.plugin")

    def __init__(self):
        super().__init__()
        with open(self.TRAY_APPLET) as f:
            self.hosts_items = "Status Notifier" in f.read()
        self.xembed_tray = not self.hosts_items
        self.expected_tray = "StatusNotifierItem" if self.hosts_items else "XEmbed"
        self.tooltip = "shell" if self.hosts_items else "program"

    def _prepare(self, config):
        # Budgie's polkit agent ends at once without logind, and a required component that ends
        # makes gnome-session give up the whole session; a user's copy of the session leaves it
        # out.
        with open(os.path.join("/usr/share/gnome-session/sessions", self.SESSION)) as f:
            session = f.read()
        sessions = os.path.join(config, "gnome-session", "sessions")
        os.makedirs(sessions)
        with open(os.path.join(sessions, self.SESSION), "w") as f:
            f.write(session.replace("org.buddiesofbudgie.BudgiePolkit;", ""))


DESKTOPS = {"mate": MateSession, "cinnamon": CinnamonSession, "budgie": BudgieSession}


def _main():
    if len(sys.argv) < 3 or sys.argv[1] not in DESKTOPS:
        sys.exit(__doc__)
    command = sys.argv[2:]
    if command[:1] == ["--"]:
        command = command[1:]
    harness.end_on_signals()
    with DESKTOPS[sys.argv[1]]() as s:
        return subprocess.run(command, env=s.env).returncode


if __name__ == "__main__":
    sys.exit(_main())
