#!/usr/bin/python3
"""shells_test.py: the built program on the desktop shells of Debian 12, each a whole shell on a
private desktop (harness.py: Xvfb, its own session bus, home and sound server, and a stand-in
system bus, since the shells ask for one), running the table of checks of tray_table.py:

    gnome_legacy_tray   GNOME Shell 43 (X11) with the AppIndicator extension as Debian ships
                        it: the extension owns the XEmbed tray selection and shows items too
    gnome_items_only    the same without the extension's legacy tray (see below)
    plasma              KDE Plasma 5.27 or 6: plasmashell under kwin_x11; its xembedsniproxy owns the
                        tray selection
    sway_waybar         sway 1.7 run headless with waybar's tray, the program under Xwayland with
                        WAYLAND_DISPLAY and DISPLAY set, as in such a session
    gnome_player_controls  GNOME Shell with no tray extension at all, as Debian and Fedora ship
                        it: the date menu's player controls (MPRIS) show the playing file, and
                        their button holds it and lets it go on

What GNOME Shell draws in its date menu is told by a probe of the test's own (an extension that
only reads: each change, while the menu is open, as a log line of its texts and media buttons
with their places on screen); the screenshots then show that text where the probe says it is,
where the menu had none before the program played.

GNOME without its legacy tray. Where the extension has the setting (Debian 13's, version 60:
legacy-tray-enabled) the session sets it false. Debian 12's extension (version 46) has none; the
later versions' legacy-tray-enabled=false tears their TrayIconsManager down (its icons, then the
tray manager's unmanage_screen, which gives up the selection). Version 46's
TrayIconsManager.destroy() is that same teardown, so there a small extension of the test's own
(tests/support/gnome-legacy-tray-off) calls it once the AppIndicator extension is enabled: the
shell then runs nothing but the extension's own code, and no process owns the selection, as on
a later version with the setting off. Not a second tray manager taking the selection: the icon
would then dock in a tray no GNOME user has.

sway has no pointer device when headless: tests/support/virtual-pointer gives it one through the
compositor's virtual-pointer protocol, so waybar gets the clicks a user's mouse would give.
Screenshots there come from grim.

    tests/e2e/shells_test.py build/nalvo_120 [ShellTest.test_plasma ...]
With NALVO_SCREENSHOTS=DIR each test keeps DIR/tray-SHELL.png, the shell with the menu open
(DIR/player-controls-gnome.png: the date menu with the player controls; docs/player-controls-gnome.png
is its media section, cropped).
"""
import os
import pwd
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(os.path.dirname(HERE), "support")
sys.path.insert(0, HERE)
import harness  # noqa: E402
import script_main  # noqa: E402
import tray_table  # noqa: E402

NALVO = ""  # the program under test, from the command line
SCREEN = "1280x800x24"
NOBODY = pwd.getpwnam("nobody")
KACTIVITYMANAGERD = "/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"


class ShellSession(harness.Session):
    """A harness session with a stand-in system bus and a settings file of its own
    (GSettings' keyfile backend: the private bus starts no dconf service)."""

    SETTINGS = ""

    def __init__(self, name):
        super().__init__(tray="none", pulse=True, screen=SCREEN)
        self.name = name

    def _start(self):
        super()._start()
        self._start_bus("system")
        config = os.path.join(self.dir, "config")
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
            f.write(self.SETTINGS)
        self.env.update({"XDG_CONFIG_HOME": config, "GSETTINGS_BACKEND": "keyfile"})
        self._start_shell()

    def log_has(self, program, text):
        return text in program.stderr() or text in program.stdout()


def _has_legacy_tray_setting():
    """Whether the AppIndicator extension installed has its legacy-tray-enabled setting."""
    return subprocess.run(["gsettings", "range", "org.gnome.shell.extensions.appindicator",
                           "legacy-tray-enabled"], capture_output=True, timeout=10).returncode == 0


class GnomeSession(ShellSession, tray_table.XDesktop):
    SETTINGS = """[org/gnome/shell]
enabled-extensions=%s
disable-user-extensions=false
welcome-dialog-last-shown-version='999'

[org/gnome/desktop/notifications]
show-banners=false
"""
    tooltip = None  # GNOME draws no tooltips

    def __init__(self, legacy_tray):
        super().__init__("gnome-shell" if legacy_tray else "gnome-shell-items-only")
        self.legacy_tray = legacy_tray
        self.expected_tray = "StatusNotifierItem"  # the extension hosts items either way
        extensions = ["ubuntu-appindicators@ubuntu.com"]
        self.tray_setting = _has_legacy_tray_setting()
        settings = self.SETTINGS
        if not legacy_tray and self.tray_setting:
            settings += "\n[org/gnome/shell/extensions/appindicator]\nlegacy-tray-enabled=false\n"
        elif not legacy_tray:
            extensions.append("legacy-tray-off@nalvo.test")
        self.SETTINGS = settings % repr(extensions)

    def _start_shell(self):
        if not self.legacy_tray and not self.tray_setting:
            mine = os.path.join(self.dir, "data", "gnome-shell", "extensions",
                                "legacy-tray-off@nalvo.test")
            shutil.copytree(os.path.join(SUPPORT, "gnome-legacy-tray-off"), mine)
        shell = self._launch_shell()
        x = harness.XClient(self.display)
        if self.legacy_tray:
            self.wait_for(lambda: x.selection_owner("_NET_SYSTEM_TRAY_S0"), 20,
                          "the extension's tray")
        elif self.tray_setting:
            # The extension is up once its item watcher is; with the setting off it never took
            # the selection.
            self.wait_for(lambda: self.has_name("org.kde.StatusNotifierWatcher"), 20,
                          "the extension's item watcher")
            time.sleep(1)
            if x.selection_owner("_NET_SYSTEM_TRAY_S0"):
                raise RuntimeError("the legacy tray is on with legacy-tray-enabled=false")
        else:
            self.wait_for(lambda: self.log_has(shell, "legacy-tray-off:"), 20,
                          "the legacy tray to go")
            self.wait_for(lambda: not x.selection_owner("_NET_SYSTEM_TRAY_S0"), 20,
                          "the tray selection to be given up")
        self.shell = shell
        self._leave_overview()

    def _launch_shell(self):
        self.env.update({"XDG_SESSION_TYPE": "x11", "XDG_CURRENT_DESKTOP": "GNOME",
                         "GNOME_SHELL_SESSION_MODE": "user"})
        shell = self._spawn(["gnome-shell", "--x11", "--replace", "--sm-disable"], "gnome-shell")
        self.wait_for(lambda: self.log_has(shell, "GNOME Shell started") or
                      shell.poll() is not None, 60, "GNOME Shell")
        if shell.poll() is not None:
            raise RuntimeError("gnome-shell ended: " + shell.stderr()[-3000:])
        return shell

    def _leave_overview(self):
        # It starts in the overview; Escape leaves it for the empty desktop.
        time.sleep(1)
        self.key("Escape")
        time.sleep(1)

    def panel_rect(self):
        w, _ = self.screen_size()
        return 0, 0, w, 32


# What the media probe (a small extension of the test's own) runs inside GNOME Shell: while the
# date menu is open, each change of what it shows is one log line "media-probe: " and a JSON list
# of its texts and of its media buttons' icons, each with its place on screen. It only reads.
MEDIA_PROBE_BODY = """
let timer = 0;
let last = '';

function seen(actor, found) {
    if (!actor.mapped)
        return found;
    const [x, y] = actor.get_transformed_position();
    const [w, h] = actor.get_transformed_size();
    if (![x, y, w, h].every(Number.isFinite))
        return found; // not laid out yet
    const place = {x: Math.round(x), y: Math.round(y), w: Math.round(w), h: Math.round(h)};
    if (actor.clutter_text && typeof actor.text === 'string' && actor.text)
        found.push(Object.assign({text: actor.text}, place));
    else if (typeof actor.icon_name === 'string' && actor.icon_name.startsWith('media-'))
        found.push(Object.assign({icon: actor.icon_name}, place));
    for (const child of actor.get_children())
        seen(child, found);
    return found;
}

function report() {
    const menu = Main.panel.statusArea.dateMenu.menu;
    const line = JSON.stringify(menu.isOpen ? seen(menu.box, []) : []);
    if (line !== last) {
        last = line;
        log('media-probe: ' + line);
    }
    return GLib.SOURCE_CONTINUE;
}

function start() {
    timer = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 200, report);
    log('media-probe: ready');
}

function stop() {
    if (timer)
        GLib.source_remove(timer);
    timer = 0;
}
"""

# The module around it: GNOME Shell 45 and later load extensions as ES modules.
MEDIA_PROBE_LEGACY = """const GLib = imports.gi.GLib;
const Main = imports.ui.main;
%s
/* exported init, enable, disable */
function init() {
}

function enable() {
    start();
}

function disable() {
    stop();
}
"""
MEDIA_PROBE_MODULE = """import GLib from 'gi://GLib';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
%s
export default class MediaProbe extends Extension {
    enable() {
        start();
    }

    disable() {
        stop();
    }
}
"""
MEDIA_PROBE_UUID = "media-probe@nalvo.test"


def gnome_shell_major():
    out = subprocess.run(["gnome-shell", "--version"], check=True, capture_output=True,
                         text=True, timeout=30).stdout
    return int(out.split()[-1].split(".")[0])


def write_media_probe(extensions):
    """The media probe, as an extension of the user's, for the GNOME Shell installed."""
    import json
    major = gnome_shell_major()
    folder = os.path.join(extensions, MEDIA_PROBE_UUID)
    os.makedirs(folder)
    module = MEDIA_PROBE_MODULE if major >= 45 else MEDIA_PROBE_LEGACY
    with open(os.path.join(folder, "extension.js"), "w") as f:
        f.write(module % MEDIA_PROBE_BODY)
    with open(os.path.join(folder, "metadata.json"), "w") as f:
        json.dump({"shell-version": [str(major)], "uuid": MEDIA_PROBE_UUID,
                   "name": "Media probe",
                   "description": "Says what the date menu shows, for Nalvo's tests."}, f)


class GnomePlayerSession(GnomeSession):
    """GNOME Shell as Debian and Fedora ship it: no tray extension at all, so no tray, only the
    shell's own player controls in the date menu. The media probe is the one extension."""

    def __init__(self):
        ShellSession.__init__(self, "gnome-shell-player-controls")
        self.SETTINGS = GnomeSession.SETTINGS % repr([MEDIA_PROBE_UUID])

    def _start_shell(self):
        write_media_probe(os.path.join(self.dir, "data", "gnome-shell", "extensions"))
        shell = self._launch_shell()
        self.wait_for(lambda: self.log_has(shell, "media-probe: ready"), 20, "the media probe")
        self.shell = shell
        self._leave_overview()

    def date_menu(self):
        """What the open date menu shows, as the probe last said: a list of dicts with text or
        icon, x, y, w, h."""
        import json
        lines = [line for line in self.shell.stderr().splitlines() + self.shell.stdout().splitlines()
                 if "media-probe: [" in line]
        return json.loads(lines[-1].split("media-probe: ", 1)[1]) if lines else []


class PlasmaSession(ShellSession, tray_table.XDesktop):
    """What a Plasma session's start-up starts, each by hand since the private bus activates no
    services: kwin_x11, the activity manager, kded (Plasma 5's kded5 with its second phase, or
    Plasma 6's kded6, which loads its modules at once: the item watcher is one), plasmashell and
    xembedsniproxy. Its panel is the default layout's, at the bottom."""

    SETTINGS = ""
    expected_tray = "StatusNotifierItem"
    tooltip = "shell"

    def __init__(self):
        super().__init__("plasma")
        self.panel = None
        self.floating = False

    def _start_shell(self):
        version = "6" if shutil.which("kded6") else "5"
        self.floating = version == "6"
        kded = "kded" + version
        self.env.update({"XDG_SESSION_TYPE": "x11", "XDG_CURRENT_DESKTOP": "KDE",
                         "KDE_FULL_SESSION": "true", "DESKTOP_SESSION": "plasma",
                         "KDE_SESSION_VERSION": version})
        x = harness.XClient(self.display)
        kwin = self._spawn(["kwin_x11", "--replace"], "kwin_x11")
        self.wait_for(lambda: x.selection_owner("WM_S0") or kwin.poll() is not None, 30,
                      "kwin")
        self._spawn([KACTIVITYMANAGERD], "kactivitymanagerd")
        self._spawn([kded], kded)
        self.wait_for(lambda: self.has_name("org.kde." + kded), 30, kded)
        if kded == "kded5":
            self.run(["gdbus", "call", "--session", "--dest", "org.kde.kded5", "--object-path",
                      "/kded", "--method", "org.kde.kded5.loadSecondPhase"])
        self.wait_for(lambda: self.has_name("org.kde.StatusNotifierWatcher"), 30,
                      "the item watcher")
        self.wait_for(lambda: self.has_name("org.kde.ActivityManager"), 30,
                      "the activity manager")
        shell = self._spawn(["plasmashell", "--no-respawn"], "plasmashell")
        self._spawn(["xembedsniproxy"], "xembedsniproxy")
        last = [None]

        def settled():
            # The panel is mapped before it has its final size and place.
            found = self._find_panel()
            rect = found and (found["x"], found["y"], found["width"], found["height"])
            steady = rect and rect == last[0]
            last[0] = rect
            if not steady:
                time.sleep(0.5)
            return found if steady else shell.poll() is not None
        self.panel = self.wait_for(settled, 60, "Plasma's panel")
        if shell.poll() is not None:
            raise RuntimeError("plasmashell ended: " + shell.stderr()[-3000:])
        self.wait_for(lambda: self.has_name("org.kde.StatusNotifierHost-%d" % shell.pid), 30,
                      "the tray's item host")
        time.sleep(2)  # the panel's applets are laid out

    def _find_panel(self):
        w, h = self.screen_size()
        found = [p for p in self.windows() if "plasmashell" in p["class"] and
                 p["width"] == w and 20 <= p["height"] <= 80 and p["y"] + p["height"] == h]
        return found[0] if found else None

    def panel_rect(self):
        return self.panel["x"], self.panel["y"], self.panel["width"], self.panel["height"]

    def panel_mask(self, icon):
        """Plasma 6's default panel floats: its window reaches above its bar by a margin, and the
        menu, opened above the bar, covers that margin and the bar's edge. What can change in
        the panel (the icon's lit button, the clock) lies level with the icon."""
        x, y, w, h = self.panel_rect()
        if not self.floating:
            return x, y, w, h
        top = max(y, icon[1] - 8)
        return x, top, w, y + h - top


class SwaySession(ShellSession):
    """sway run headless (wlroots' headless backend, no input device, the pixman renderer) with
    waybar's tray at the top. wlroots tries only X displays :0 to :32 for its Xwayland, takes one
    whose abstract socket is free and replaces its socket file, which would break other
    sessions' X servers; so sway runs in namespaces of its own: a network namespace (abstract
    sockets), a mount namespace with a private /tmp/.X11-unix, and a user namespace (sway refuses
    to run as root; inside, it is nobody, a user every system has: Xwayland 24 lets in only its
    own user by name, and a fresh system has no uid 1000). Outside, the session's X display is a free number
    whose socket file links to Xwayland's inside. The program runs with WAYLAND_DISPLAY and that
    DISPLAY set, as in such a session; the pointer is tests/support/virtual-pointer, screenshots
    grim's."""

    expected_tray = "StatusNotifierItem"
    tooltip = "shell"
    menu_over_panel = True  # waybar pops the menu at the pointer; the bar holds the tray alone
    WIDTH, HEIGHT, BAR = 1280, 800, 30

    def __init__(self):
        super().__init__("sway-waybar")

    def _start_shell(self):
        config = self.env["XDG_CONFIG_HOME"]
        os.makedirs(os.path.join(config, "sway"))
        os.makedirs(os.path.join(config, "waybar"))
        dump = os.path.join(self.dir, "sway.env")
        with open(os.path.join(config, "waybar", "config"), "w") as f:
            f.write('{"layer": "top", "position": "top", "height": %d, '
                    '"modules-right": ["tray"], "tray": {"icon-size": 22, "spacing": 6}}\n'
                    % self.BAR)
        with open(os.path.join(config, "sway", "config"), "w") as f:
            f.write("output HEADLESS-1 mode %dx%d\n"
                    "xwayland enable\n"
                    "exec waybar\n"
                    "exec env > %s.part && mv %s.part %s\n" % (self.WIDTH, self.HEIGHT, dump,
                                                             dump, dump))
        env = dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman", XDG_SESSION_TYPE="wayland",
                   XDG_CURRENT_DESKTOP="sway")
        env.pop("DISPLAY", None)
        sway = self._spawn(["unshare", "--net", "--mount", "sh", "-c",
                            "mount -t tmpfs tmpfs /tmp/.X11-unix && exec unshare --user "
                            "--map-user=%d --map-group=%d sway" % (NOBODY.pw_uid, NOBODY.pw_gid)],
                           "sway", env)
        self.wait_for(lambda: os.path.exists(dump) or sway.poll() is not None, 30, "sway")
        if sway.poll() is not None:
            raise RuntimeError("sway ended: " + sway.stderr()[-3000:])
        with open(dump) as f:
            seen = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        for name in ("WAYLAND_DISPLAY", "SWAYSOCK"):
            self.env[name] = seen[name]
        inside = "/proc/%d/root/tmp/.X11-unix/X%s" % (sway.pid, seen["DISPLAY"].lstrip(":"))
        self.wait_for(lambda: os.path.exists(inside), 15, "Xwayland's socket")
        self.display = self._link_display(inside)
        self.env.update({"DISPLAY": self.display, "XDG_SESSION_TYPE": "wayland",
                         "XDG_CURRENT_DESKTOP": "sway"})
        self.pointer = subprocess.Popen(
            [sys.executable, os.path.join(SUPPORT, "virtual-pointer")], env=self.env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            preexec_fn=harness._die_with_parent)
        self._started.append(harness._Adopted(self.pointer))
        if self.pointer.stdout.readline().strip() != "ready":
            raise RuntimeError("no virtual pointer")
        self.wait_for(self._item_host, 30, "waybar's tray")

    def _link_display(self, socket_path):
        """A display number outside for the socket inside, claimed with a lock file as X servers
        claim theirs (from 200 up, above what Xvfb picks)."""
        for number in range(200, 300):
            lock = "/tmp/.X%d-lock" % number
            try:
                fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            os.write(fd, b"%10d\n" % os.getpid())
            os.close(fd)
            link = "/tmp/.X11-unix/X%d" % number
            if os.path.lexists(link):
                os.unlink(lock)
                continue
            os.symlink(socket_path, link)
            self._claimed = (lock, link)
            return ":%d" % number
        raise RuntimeError("no free X display number")

    def close(self):
        super().close()
        for path in getattr(self, "_claimed", ()):
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass
        self._claimed = ()

    def _item_host(self):
        out = self.run(["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
                        "--object-path", "/StatusNotifierWatcher", "--method",
                        "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                        "IsStatusNotifierHostRegistered"], check=False)
        return "true" in out

    def _pointer(self, command):
        self.pointer.stdin.write(command + "\n")
        self.pointer.stdin.flush()
        if self.pointer.stdout.readline().strip() != "ok":
            raise RuntimeError("the virtual pointer failed at " + command)

    # ---- what the table asks ----

    def panel_rect(self):
        return 0, 0, self.WIDTH, self.BAR

    def screen_size(self):
        return self.WIDTH, self.HEIGHT

    def shot(self, path):
        self.run(["grim", path])
        return path

    def pointer_move(self, x, y):
        self._pointer("move %d %d %d %d" % (x, y, self.WIDTH, self.HEIGHT))

    def pointer_click(self, x, y, button):
        self.pointer_move(x, y)
        self._pointer("down %d" % button)
        self._pointer("up %d" % button)

    def elsewhere(self):
        return self.WIDTH // 2, self.HEIGHT // 2

    def answer_box(self, window):
        # A click gives the Xwayland window the compositor's focus; Enter then reaches it.
        self.pointer_click(window["x"] + 8, window["y"] + 8, 1)
        self.key("Return")


def overlap(a, b):
    """Whether two rectangles (x, y, width, height, ...) share a pixel."""
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


class ShellTest(unittest.TestCase, tray_table.TrayTable):
    def setUp(self):
        self.table_setup(NALVO)

    def run_shell(self, session):
        with session as s:
            self.run_table(s)

    def test_gnome_legacy_tray(self):
        self.run_shell(GnomeSession(legacy_tray=True))

    def test_gnome_items_only(self):
        self.run_shell(GnomeSession(legacy_tray=False))

    def test_gnome_player_controls(self):
        """GNOME without a tray extension: the date menu's player controls show the playing file,
        their play/pause button holds it and lets it go on, and it leaves them when it ends."""
        with GnomePlayerSession() as s:
            width, _ = s.screen_size()
            clock = (width // 2, 14)
            name = "song.wav"
            # The menu as it is before anything plays.
            s.pointer_click(*clock, 1)
            s.wait_for(s.date_menu, 20, "the date menu")
            time.sleep(1)  # it has slid open
            empty = self.screen_shot(s)
            s.key("Escape")
            s.wait_for(lambda: not s.date_menu(), 20, "the date menu to close")

            p = self.start(s, self.media(name, 60))
            player = "nalvo.instance%d" % p.pid
            s.wait_for(lambda: player in s.run(["playerctl", "--list-all"], check=False).split(),
                       20, "the player on the bus")
            s.pointer_click(*clock, 1)
            s.wait_for(lambda: [t for t in s.date_menu() if t.get("text") == name], 20,
                       "the file's name in the player controls")
            time.sleep(1)  # it has slid open
            playing = self.screen_shot(s)
            shown = [t for t in s.date_menu() if t.get("text") == name][0]
            # Where the shell says it drew the name, the screen shows new text.
            place = (shown["x"], shown["y"], shown["w"], shown["h"])
            self.assertTrue([r for r in tray_table.changed_regions(empty, playing)
                             if overlap(r, place)], (place, "nothing new drawn there"))
            raw = tray_table.Picture(playing, place).raw
            self.assertGreater(len({raw[i:i + 3] for i in range(0, len(raw), 3)}), 4,
                               "no text there")
            if gnome_shell_major() >= 46:
                # Later shells name the player above its track; GNOME 43 shows the track alone.
                self.assertIn("Nalvo", [t.get("text") for t in s.date_menu()])
            if self.shots:
                shutil.copy(playing, os.path.join(self.shots, "player-controls-gnome.png"))

            # The controls' own button, as a user clicks it.
            for icon, status in (("media-playback-pause-symbolic", "Paused"),
                                 ("media-playback-start-symbolic", "Playing")):
                button = s.wait_for(lambda: [t for t in s.date_menu() if t.get("icon") == icon],
                                    20, icon)[0]
                s.pointer_click(button["x"] + button["w"] // 2, button["y"] + button["h"] // 2, 1)
                s.wait_for(lambda: s.run(["playerctl", "--player", player, "status"],
                                         check=False).strip() == status, 20, status)
            s.run(["playerctl", "--player", player, "stop"])
            self.assertEqual(p.wait(20), 0, p.stderr()[-3000:])
            s.wait_for(lambda: not [t for t in s.date_menu() if t.get("text") == name], 20,
                       "the player to leave the controls")

    def test_plasma(self):
        self.run_shell(PlasmaSession())

    def test_sway_waybar(self):
        self.run_shell(SwaySession())


if __name__ == "__main__":
    script_main.main(__doc__)
