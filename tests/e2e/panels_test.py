#!/usr/bin/python3
"""panels_test.py: the built program on the panels people use, from Debian's packages: xfce4-panel
(its status tray), lxqt-panel (its default plugins, and its StatusNotifierItem host alone) and
tint2, each under openbox on a private desktop (harness.py) with a minimal configuration of its
own. Each runs the table of checks of tray_table.py, which finds the icon and the menu as a user
does, by their pixels.

    tests/e2e/panels_test.py build/nalvo_120 [PanelTest.test_tint2 ...]
With NALVO_SCREENSHOTS=DIR each test keeps DIR/tray-PANEL.png, its panel with the menu open;
docs/desktops.png is made of those of every desktop (scripts/make-desktops-picture).
"""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness  # noqa: E402
import script_main  # noqa: E402
import tray_table  # noqa: E402

NALVO = ""  # the program under test, from the command line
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


class PanelSession(harness.Session, tray_table.XDesktop):
    """A session with openbox and one real panel, configured in a private XDG_CONFIG_HOME."""

    def __init__(self, panel, desktop=None, name=None, expected_tray="XEmbed",
                 tooltip="program"):
        super().__init__(tray="none", pulse=True, desktop=desktop, window_manager=True)
        self.panel = panel
        self.panel_window = None
        self.name = name or panel
        self.expected_tray = expected_tray
        self.tooltip = tooltip

    def _start(self):
        super()._start()
        config = os.path.join(self.dir, "config")
        os.makedirs(config)
        self.env["XDG_CONFIG_HOME"] = config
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
            x = harness.XClient(self.display)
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

    def panel_rect(self):
        w = self.panel_window
        return w["x"], w["y"], w["width"], w["height"]


class PanelTest(unittest.TestCase, tray_table.TrayTable):
    def setUp(self):
        self.table_setup(NALVO)

    def run_panel(self, panel, **options):
        with PanelSession(panel, **options) as s:
            self.run_table(s)

    # xfce4-panel's and lxqt-panel's trays host items too, and the item wins.
    def test_xfce4_panel_on_xfce(self):
        self.run_panel("xfce4-panel", desktop="XFCE", name="xfce4-panel-xfce",
                       expected_tray="StatusNotifierItem", tooltip="shell")

    def test_xfce4_panel_elsewhere(self):
        self.run_panel("xfce4-panel", expected_tray="StatusNotifierItem", tooltip="shell")

    def test_lxqt_panel(self):
        self.run_panel("lxqt-panel", expected_tray="StatusNotifierItem", tooltip="shell")

    def test_lxqt_panel_items_only(self):
        self.run_panel("lxqt-panel-items", expected_tray="StatusNotifierItem", tooltip="shell")

    def test_tint2(self):
        self.run_panel("tint2")


if __name__ == "__main__":
    script_main.main(__doc__)
