#!/usr/bin/python3
"""harness.py: a private desktop for the end-to-end tests, one per test, torn down whatever the
outcome.

A Session starts, each of its own: an X server (Xvfb, a free display number from -displayfd), a
D-Bus session bus, the tray host the test asks for, and a PulseAudio server whose only sink is a
null sink (tests/support/with-pulse), or with pipewire=True PipeWire as a desktop runs it
(pipewire, WirePlumber and pipewire-pulse, the null sink in PipeWire's own configuration).
Programs started in it see only these servers. Everything
runs in process groups of its own, is killed when the session ends, and gets SIGKILL should the
test's process die first, so no server outlives a test that crashed or timed out.

    from harness import Session, trace

    with Session(tray="sni") as s:                     # "sni", "xembed", "both", "watcher", "none"
        p = s.start_program([nalvo, "tone.wav"], env={"PLATFORM_TRACE": "1"})
        item = s.wait_for(lambda: s.sni.items(), what="an item")[0]
        props = s.sni.properties(item)                 # dict of the item's properties
        s.sni.context_menu(item, 100, 20)
        s.wait_for(lambda: trace(p).calls("user32", "TrackPopupMenu"), what="the popup")
        s.screenshot("shot.png")                       # ImageMagick's import of the root window
        s.xdotool("key", "Escape")
        assert p.wait(30) == 0

Trays:
    sni      our StatusNotifierWatcher with a registered host (sni_host.py); s.sni drives it
    watcher  the same watcher, but no host is registered
    xembed   trayer, docked at the top edge; s.tray_icons() lists the windows it docks,
             s.docked_icons(name) waits until trayer has laid its icons out
    both     sni and xembed at once
    none     neither
Other arguments: pulse=False leaves out the sound server; pipewire=True makes it PipeWire;
window_manager=True starts openbox, so that windows get real frames; desktop="GNOME" sets
XDG_CURRENT_DESKTOP for the programs started (unset otherwise); screen="WxHxD" sizes the X
screen, and more than one (screen=["800x600x24", "1024x768x24"]) makes them the monitors of one
Xinerama screen, the first the primary.

Sound: s.record(path) starts recording the null sink's monitor (tests/support/record-monitor)
and returns a Recording; rec.stop() finishes the file and rec.has_sound() says whether it holds
more than silence (tests/support/has-sound). "with s.sound_server_stopped():" holds the sound
server still (SIGSTOP) for the block, so that no play can go on, or end, until it is over.
s.restart_sound_server() ends the sound server and starts it again as a user's service manager
restarts it; s.signal_sound_server(signal.SIGKILL) takes it away for good (PipeWire's daemon:
pipewire-pulse stays, as its own service does, and refuses its clients).

s.kill_x() ends the X server at once, as a desktop session that died.

Input: s.xdotool(*args) runs xdotool on the session's display; s.press(x, y, button) and
s.release(button), s.click(x, y, button), s.key(name); s.point_at(window) moves the pointer
over a window and waits until it is there.

Trace: trace(p) is what a started program has written to its trace so far, as records
(tests/support/trace_records): trace(p).calls("user32", "MessageBoxA"), .notes(), .commands().

X: XClient(s.display) asks the X server who owns a selection (.selection_owner(name)) and reads
a window's text property as UTF-8 (.text(window, name="_NALVO_TEXT")).

Run from the command line, it runs one command inside a session and exits with its status:
    harness.py --tray sni [--no-pulse] [--desktop GNOME] -- COMMAND ARGS...
The command gets DISPLAY, DBUS_SESSION_BUS_ADDRESS, PULSE_SERVER and the rest in its
environment, and NALVO_SNI_CONTROL naming the test host's control bus name when there is one.
"""
import argparse
import contextlib
import ctypes
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(os.path.dirname(HERE), "support")
sys.path.insert(0, SUPPORT)
import trace_records  # noqa: E402
import xvfb  # noqa: E402
from script_main import end_on_signals  # noqa: E402
CONTROL = "org.nalvo.test.SniHost"
CONTROL_PATH = "/org/nalvo/test/SniHost"

TRAY_NOTE = re.compile(r"^(\S+) \((.*)\)$")

_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def trace(program):
    """The trace a started program has written so far, as records."""
    return trace_records.Trace(program.stderr())


def _die_with_parent():
    # Runs in the child before exec: a test that is killed outright takes its servers along.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Program:
    """A started process: its own process group, its output kept in files."""

    def __init__(self, argv, env, directory, name, cwd=None):
        self.argv = argv
        self.stdout_path = os.path.join(directory, name + ".out")
        self.stderr_path = os.path.join(directory, name + ".err")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                         stderr=err, start_new_session=True, cwd=cwd,
                                         preexec_fn=_die_with_parent)
        self.pid = self.proc.pid

    def stdout(self):
        with open(self.stdout_path, "r", encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, "r", encoding="utf-8", errors="replace") as f:
            return f.read()

    def tray_choice(self):
        """The trace's note of the tray that took the icon: (kind, host), e.g.
        ("StatusNotifierItem", "watcher :1.5, host registered"),
        ("XEmbed", "tray selection owned by 0x400001, no StatusNotifierItem host") or
        ("none", ...); None before NIM_ADD."""
        for note in trace(self).notes("shell32", "tray"):
            m = TRAY_NOTE.match(note.text)
            if m:
                return m.group(1), m.group(2)
        return None

    def poll(self):
        return self.proc.poll()

    def wait(self, timeout):
        """The exit status; raises subprocess.TimeoutExpired after timeout seconds."""
        return self.proc.wait(timeout)

    @property
    def returncode(self):
        return self.proc.returncode

    def kill(self):
        """Ends the process group: SIGTERM, then SIGKILL for what is left after a grace time."""
        if self.proc.poll() is None:
            _signal_group(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(3)
            except subprocess.TimeoutExpired:
                pass
        # Whatever the leader left behind in its group goes too.
        _signal_group(self.proc.pid, signal.SIGKILL)
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            pass


def _signal_group(pid, sig):
    try:
        os.killpg(pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


class Recording:
    def __init__(self, session, path):
        self.path = path
        # What plays before the recorder's stream is connected is not in the file, and the
        # file's time counts from then. A stream made on a PipeWire whose session manager is
        # still starting may never be linked (nor listed): the recorder is started again.
        for attempt in range(3):
            self.program = session._spawn(
                ["bash", os.path.join(SUPPORT, "record-monitor"), path], "record")
            try:
                session.wait_for(lambda: self._listed(session) or self.program.poll() is not None,
                                 10 if attempt < 2 else 15, "the recorder's stream")
                return
            except AssertionError:
                if attempt == 2:
                    raise
                self.program.kill()

    @staticmethod
    def _listed(session):
        try:
            return session.run(["pactl", "list", "short", "source-outputs"], timeout=5).strip()
        except subprocess.TimeoutExpired:
            return False

    def stop(self):
        """Ends the recording; parecord finishes the file on SIGTERM."""
        if self.program.poll() is None:
            os.kill(self.program.pid, signal.SIGTERM)
            try:
                self.program.wait(10)
            except subprocess.TimeoutExpired:
                pass
        self.program.kill()

    def has_sound(self, start=None, end=None):
        args = ["bash", os.path.join(SUPPORT, "has-sound"), self.path]
        if start is not None:
            args.append(str(start))
            if end is not None:
                args.append(str(end))
        return subprocess.run(args, capture_output=True, timeout=30).returncode == 0


class SniControl:
    """The test host's own D-Bus interface (see sni_host.py)."""

    def __init__(self, address):
        from gi.repository import Gio
        self._Gio = Gio
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                 Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        self.bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)

    def _call(self, method, args=None, reply=None):
        from gi.repository import GLib
        result = self.bus.call_sync(CONTROL, CONTROL_PATH, CONTROL, method, args,
                                    GLib.VariantType(reply) if reply else None,
                                    self._Gio.DBusCallFlags.NO_AUTO_START, 10000, None)
        return result.unpack() if result is not None else None

    def ready(self):
        from gi.repository import GLib
        try:
            reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "NameHasOwner",
                                       GLib.Variant("(s)", (CONTROL,)), GLib.VariantType("(b)"),
                                       self._Gio.DBusCallFlags.NONE, 5000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return False

    def items(self):
        return self._call("Items", reply="(as)")[0]

    def watcher(self):
        """The unique bus name of the StatusNotifierWatcher's owner."""
        from gi.repository import GLib
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetNameOwner",
                                   GLib.Variant("(s)", ("org.kde.StatusNotifierWatcher",)),
                                   GLib.VariantType("(s)"), self._Gio.DBusCallFlags.NONE, 5000,
                                   None)
        return reply.unpack()[0]

    def events(self):
        return self._call("Events", reply="(as)")[0]

    def properties(self, item):
        from gi.repository import GLib
        return self._call("Properties", GLib.Variant("(s)", (item,)), "(a{sv})")[0]

    def property(self, item, name):
        """(True, value) or (False, None) when the item has no such property."""
        from gi.repository import GLib
        ok, value = self._call("Property", GLib.Variant("(ss)", (item, name)), "(bv)")
        return (True, value) if ok else (False, None)

    def context_menu(self, item, x, y):
        from gi.repository import GLib
        self._call("ContextMenu", GLib.Variant("(sii)", (item, x, y)))

    def activate(self, item, x, y):
        from gi.repository import GLib
        self._call("Activate", GLib.Variant("(sii)", (item, x, y)))

    def secondary_activate(self, item, x, y):
        from gi.repository import GLib
        self._call("SecondaryActivate", GLib.Variant("(sii)", (item, x, y)))

    def menu(self, item):
        """(open, text) of the host's menu for the item: see sni_host.py."""
        from gi.repository import GLib
        return tuple(self._call("Menu", GLib.Variant("(s)", (item,)), "(bs)"))

    def menu_open(self, item, how="gnome"):
        from gi.repository import GLib
        self._call("MenuOpen", GLib.Variant("(ss)", (item, how)))

    def menu_deaf(self, item):
        from gi.repository import GLib
        self._call("MenuDeaf", GLib.Variant("(s)", (item,)))

    def menu_click(self, item, position, order="clicked"):
        from gi.repository import GLib
        self._call("MenuClick", GLib.Variant("(sis)", (item, position, order)))

    def menu_close(self, item):
        from gi.repository import GLib
        self._call("MenuClose", GLib.Variant("(s)", (item,)))


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_x_error = _X_ERROR_HANDLER(lambda display, event: 0)


class XClient:
    """Just enough of Xlib, through ctypes: who owns a selection, and a window's text property
    (xprop escapes what it can't print). Each question opens a connection of its own, so none
    is left open when the X server ends."""

    def __init__(self, display):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XGetSelectionOwner.restype = ctypes.c_ulong
        self.lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        self.lib.XFree.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XQueryPointer.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong)] + [ctypes.POINTER(ctypes.c_int)] * 4 + [
            ctypes.POINTER(ctypes.c_uint)]
        # A window can go between being listed and being asked about; Xlib's default handler
        # would then end the test. An error just makes the question come back empty.
        self.lib.XSetErrorHandler.restype = ctypes.c_void_p
        self.lib.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
        self.lib.XSetErrorHandler(_ignore_x_error)
        self.display = display

    def selection_owner(self, name):
        """The owner's window, or 0 when there is none or no display."""
        d = self.lib.XOpenDisplay(self.display.encode())
        if not d:
            return 0
        try:
            return self.lib.XGetSelectionOwner(d, self.lib.XInternAtom(d, name.encode(), 0))
        finally:
            self.lib.XCloseDisplay(d)

    def under_pointer(self):
        """The deepest window under the pointer, or 0 when there is no display."""
        d = self.lib.XOpenDisplay(self.display.encode())
        if not d:
            return 0
        try:
            window = self.lib.XDefaultRootWindow(d)
            while True:
                root, child = ctypes.c_ulong(), ctypes.c_ulong()
                xs = [ctypes.c_int() for _ in range(4)]
                mask = ctypes.c_uint()
                if not self.lib.XQueryPointer(d, window, ctypes.byref(root), ctypes.byref(child),
                                              *[ctypes.byref(v) for v in xs],
                                              ctypes.byref(mask)) or not child.value:
                    return window
                window = child.value
        finally:
            self.lib.XCloseDisplay(d)

    def text(self, window, name="_NALVO_TEXT"):
        """The window's property as UTF-8 text, or None when it has none."""
        d = self.lib.XOpenDisplay(self.display.encode())
        if not d:
            raise RuntimeError("cannot open " + self.display)
        try:
            atom = self.lib.XInternAtom(d, name.encode(), 0)
            kind, fmt = ctypes.c_ulong(), ctypes.c_int()
            count, after = ctypes.c_ulong(), ctypes.c_ulong()
            data = ctypes.c_void_p()
            status = self.lib.XGetWindowProperty(d, window, atom, 0, 65536, 0, 0,
                                                 ctypes.byref(kind), ctypes.byref(fmt),
                                                 ctypes.byref(count), ctypes.byref(after),
                                                 ctypes.byref(data))
            if status != 0 or not data.value:
                return None
            try:
                return ctypes.string_at(data.value, count.value).decode("utf-8")
            finally:
                self.lib.XFree(data)
        finally:
            self.lib.XCloseDisplay(d)


# PipeWire's one sink, made by the daemon from its configuration: there again after a restart.
PIPEWIRE_NULL_SINK = """context.objects = [
    { factory = adapter
      args = {
          factory.name = support.null-audio-sink
          node.name = nalvo_null
          node.description = nalvo_null
          media.class = Audio/Sink
          object.linger = true
          audio.position = [ FL FR ]
          node.driver = true
          priority.driver = 1000
      }
    }
]
"""


def bus_config(kind, listen, extra=""):
    """A dbus-daemon configuration of a bus of the test's own ("session" or "system"), listening
    at the address given, that lets everyone own any name and send anything."""
    return """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>%s</type>
  <listen>%s</listen>
  <auth>EXTERNAL</auth>
  %s
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""" % (kind, listen, extra)


class SoundServerStalled(AssertionError):
    """A restarted sound server that never became ready again: the server's fault, which says
    nothing of how a client finds a server that did come back."""


def _answer(argv, env):
    """A sound server tool's output, or "" when it fails or hangs: pipewire-pulse takes a
    client before the daemon behind it answers, so a question may hang, and is asked again."""
    try:
        done = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=5)
    except subprocess.TimeoutExpired:
        return ""
    return done.stdout if done.returncode == 0 else ""


def _listening(path):
    """Whether a server accepts connections on the Unix socket at path."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(path)
            return True
        except OSError:
            return False


class Session:
    TRAYS = ("sni", "watcher", "xembed", "both", "none")

    # A desktop session's bus starts its services on demand (its panel's applets, dconf).
    bus_services = False

    def __init__(self, tray="sni", pulse=True, desktop=None, screen="1280x800x24",
                 window_manager=False, pipewire=False):
        if tray not in self.TRAYS:
            raise ValueError("tray must be one of %s" % (self.TRAYS,))
        self.tray = tray
        self.want_pulse = pulse
        self.want_window_manager = window_manager
        self.pipewire = pipewire
        self.desktop = desktop
        self.screen = screen
        self.dir = None
        self.display = None
        self.bus_address = None
        self.sni = None
        self.env = {}
        self._started = []
        self._count = 0
        self._pulse_pid = None
        self._pipewire = {}

    # ---- life ----

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="nalvo-e2e.")
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        for program in reversed(self._started):
            program.kill()
        self._started = []
        if self.dir and not os.environ.get("NALVO_KEEP_E2E"):
            shutil.rmtree(self.dir, ignore_errors=True)

    def _start(self):
        runtime = os.path.join(self.dir, "runtime")
        os.makedirs(runtime, mode=0o700)
        data = os.path.join(self.dir, "data")
        os.makedirs(data)
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                             "DBUS_SYSTEM_BUS_ADDRESS",
                             "XDG_CURRENT_DESKTOP", "XDG_RUNTIME_DIR", "PULSE_SERVER",
                             "PULSE_COOKIE", "PULSE_CLIENTCONFIG", "NALVO_MONITOR",
                             "XAUTHORITY", "SESSION_MANAGER")}
        base.update({"XDG_RUNTIME_DIR": runtime, "XDG_DATA_HOME": data, "HOME": self.dir,
                     "NO_AT_BRIDGE": "1", "GTK_A11Y": "none"})
        self.env = base
        self._start_x()
        self._start_bus()
        if self.want_pulse and self.pipewire:
            self._start_pipewire()
        elif self.want_pulse:
            self._start_pulse()
        if self.tray in ("sni", "watcher", "both"):
            self._start_sni_host(with_host=self.tray != "watcher")
        if self.tray in ("xembed", "both"):
            self._start_trayer()
        if self.desktop:
            self.env["XDG_CURRENT_DESKTOP"] = self.desktop
        if self.want_window_manager:
            self._start_window_manager()

    def _spawn(self, argv, name, env=None):
        self._count += 1
        program = Program(argv, env or self.env, self.dir, "%02d-%s" % (self._count, name))
        self._started.append(program)
        return program

    def _start_x(self):
        self._count += 1
        screens = [self.screen] if isinstance(self.screen, str) else list(self.screen)
        with open(os.path.join(self.dir, "%02d-xvfb.err" % self._count), "wb") as err:
            proc, self.display = xvfb.start(screens, self.env, stderr=err, start_new_session=True,
                                            preexec_fn=_die_with_parent)
        self._x = _Adopted(proc)
        self._started.append(self._x)
        self.env["DISPLAY"] = self.display

    def _start_bus(self, kind="session"):
        """A bus of the test's own; a "system" one stands in for the machine's where a desktop
        shell wants one (its login and power services are then simply absent)."""
        read_end, write_end = os.pipe()
        config = os.path.join(self.dir, kind + "-bus.conf")
        where = os.path.join(self.dir, kind + "-bus")
        os.makedirs(where, exist_ok=True)
        # A socket in the test's directory; no service activation unless a desktop's session
        # asks for it.
        services = ("<standard_session_servicedirs/>"
                    if kind == "session" and self.bus_services else "")
        with open(config, "w") as f:
            f.write(bus_config(kind, "unix:dir=" + where, services))
        self._count += 1
        err = open(os.path.join(self.dir, "%02d-%s-bus.err" % (self._count, kind)), "wb")
        proc = subprocess.Popen(
            ["dbus-daemon", "--nofork", "--config-file=" + config,
             "--print-address=%d" % write_end],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
            pass_fds=(write_end,), start_new_session=True, preexec_fn=_die_with_parent)
        err.close()
        os.close(write_end)
        adopted = _Adopted(proc)
        self._started.append(adopted)
        address = _read_line(read_end, 15, "the bus address")
        if kind == "session":
            self._bus = adopted
            self.bus_address = address
            self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        else:
            self.env["DBUS_SYSTEM_BUS_ADDRESS"] = address
        return address

    def _start_pulse(self):
        # with-pulse owns the server; it lives as long as this holder's stdin stays open.
        holder = ("printf '%s\\n' \"$PULSE_SERVER\" \"$PULSE_COOKIE\" \"$PULSE_CLIENTCONFIG\" "
                  "\"$NALVO_MONITOR\" \"$NALVO_PULSE_PID\"; exec cat >/dev/null")
        self._count += 1
        err = open(os.path.join(self.dir, "%02d-pulse.err" % self._count), "wb")
        proc = subprocess.Popen(["bash", os.path.join(SUPPORT, "with-pulse"), "sh", "-c", holder],
                                env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=err, start_new_session=True, preexec_fn=_die_with_parent)
        err.close()
        self._started.append(_Adopted(proc))
        values = []
        deadline = time.monotonic() + 20
        while len(values) < 5:
            line = xvfb.line_before(proc.stdout, deadline)
            if line is None:
                raise RuntimeError("the sound server did not start: " + self._log("pulse"))
            values.append(line)
        self.env.update(zip(("PULSE_SERVER", "PULSE_COOKIE", "PULSE_CLIENTCONFIG",
                             "NALVO_MONITOR"), values))
        self._pulse_pid = int(values[4])

    def _start_pipewire(self):
        """PipeWire as a user's services run it: the daemon, WirePlumber, which links streams to
        the sink, and pipewire-pulse, which the program's PulseAudio client speaks to."""
        config = os.path.join(self.dir, "pipewire-config")
        os.makedirs(os.path.join(config, "pipewire", "pipewire.conf.d"))
        with open(os.path.join(config, "pipewire", "pipewire.conf.d", "nalvo-null.conf"),
                  "w") as f:
            f.write(PIPEWIRE_NULL_SINK)
        client = os.path.join(config, "client.conf")
        with open(client, "w") as f:
            f.write("autospawn = no\n")  # no client starts a server behind the test's back
        runtime = self.env["XDG_RUNTIME_DIR"]
        self.env.update({"PULSE_SERVER": "unix:" + os.path.join(runtime, "pulse", "native"),
                         "PULSE_CLIENTCONFIG": client, "NALVO_MONITOR": "nalvo_null.monitor"})
        self._pipewire_env = dict(self.env, XDG_CONFIG_HOME=config)
        self._start_pipewire_daemon()
        self._pipewire["pipewire-pulse"] = self._spawn(["pipewire-pulse"], "pipewire-pulse",
                                                       self._pipewire_env)
        self._wait_for_sink()

    def _start_pipewire_daemon(self):
        daemon = self._spawn(["pipewire"], "pipewire", self._pipewire_env)
        self._pipewire["pipewire"] = daemon
        self._pulse_pid = daemon.pid
        # WirePlumber that finds no daemon listening gives up at once ("Failed to connect to
        # PipeWire"), and then no stream is ever linked: it starts once the daemon answers and
        # has made the sink of its configuration, as a user's service manager starts it after
        # the daemon's service is up.
        path = os.path.join(self._pipewire_env["XDG_RUNTIME_DIR"], "pipewire-0")

        def daemon_ready():
            return _listening(path) and "nalvo_null" in _answer(["pw-cli", "ls", "Node"],
                                                                self._pipewire_env)
        self.wait_for(lambda: daemon_ready() or daemon.poll() is not None, 20,
                      "PipeWire's daemon")
        if daemon.poll() is not None:
            raise RuntimeError("pipewire ended: " + daemon.stderr()[-3000:])
        self._pipewire["wireplumber"] = self._spawn(["wireplumber"], "wireplumber",
                                                    self._pipewire_env)

    def _sink_ready(self):
        if "nalvo_null" not in _answer(["pactl", "list", "short", "sinks"], self.env):
            return False
        # PipeWire lists its sink before WirePlumber runs, but no stream is linked until
        # WirePlumber has started, which it shows by naming the default sink.
        return not self.pipewire or \
            _answer(["pactl", "get-default-sink"], self.env).strip() == "nalvo_null"

    def _wait_for_sink(self, timeout=30):
        self.wait_for(self._sink_ready, timeout, "the sound server's sink")

    def _start_sni_host(self, with_host):
        argv = [sys.executable, os.path.join(HERE, "sni_host.py"), "--address", self.bus_address]
        if not with_host:
            argv.append("--no-host")
        host = self._spawn(argv, "sni-host")
        self.sni = SniControl(self.bus_address)
        self.wait_for(lambda: self.sni.ready() or host.poll() is not None, 15, "the tray host")
        if host.poll() is not None:
            raise RuntimeError("the tray host ended: " + host.stderr())
        self.env["NALVO_SNI_CONTROL"] = CONTROL

    def _start_trayer(self):
        trayer = self._spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype",
                              "request", "--height", "24", "--SetDockType", "true",
                              "--transparent", "false", "--expand", "true"], "trayer")
        x = XClient(self.display)
        self.wait_for(lambda: x.selection_owner("_NET_SYSTEM_TRAY_S0") or trayer.poll()
                      is not None, 15, "trayer's tray")
        if trayer.poll() is not None:
            raise RuntimeError("trayer ended: " + trayer.stderr())

    def _start_window_manager(self):
        wm = self._spawn(["openbox", "--sm-disable"], "openbox")
        x = XClient(self.display)
        self.wait_for(lambda: x.selection_owner("WM_S0") or wm.poll() is not None, 15, "openbox")
        if wm.poll() is not None:
            raise RuntimeError("openbox ended: " + wm.stderr())

    def _log(self, name):
        for entry in sorted(os.listdir(self.dir)):
            if entry.endswith("-" + name + ".err"):
                with open(os.path.join(self.dir, entry), errors="replace") as f:
                    return f.read()
        return ""

    # ---- for the tests ----

    def kill_x(self):
        """Ends the X server at once, as a crashed or ended desktop session would."""
        self._x.kill()

    def signal_x(self, sig):
        """Sends the X server a signal: SIGTERM is how a logout ends it."""
        self._x.proc.send_signal(sig)

    def signal_bus(self, sig):
        self._bus.proc.send_signal(sig)

    def signal_sound_server(self, sig):
        """Sends the sound server a signal: SIGKILL takes it away for good."""
        if self._pulse_pid is None:
            raise RuntimeError("this session has no sound server")
        os.kill(self._pulse_pid, sig)

    def restart_sound_server(self, with_pulse=False):
        """Ends the sound server and starts it again as a user's service manager does (as
        "systemctl --user restart" does): PulseAudio killed and started again with the same
        command, environment and socket; PipeWire's daemon ended (SIGTERM) with WirePlumber,
        which is bound to it, and both started again, while pipewire-pulse runs on, or, with
        with_pulse, is restarted too (its socket gone meanwhile)."""
        if self._pulse_pid is None:
            raise RuntimeError("this session has no sound server")
        if self.pipewire:
            names = ("pipewire-pulse", "pipewire", "wireplumber")
            for name in names if with_pulse else names[1:]:
                program = self._pipewire[name]
                if program.poll() is None:
                    program.proc.send_signal(signal.SIGTERM)
                try:
                    program.wait(10)
                except subprocess.TimeoutExpired:
                    program.kill()
            self._start_pipewire_daemon()
            if with_pulse:
                self._pipewire["pipewire-pulse"] = self._spawn(["pipewire-pulse"], "pipewire-pulse",
                                                      self._pipewire_env)
            try:
                self._wait_for_sink()
            except AssertionError:
                # On a loaded machine WirePlumber 0.4 now and then stalls for good activating
                # the nodes of a daemon restarted under its clients' streams (a WirePlumber
                # started again stalls on them too): the server never comes back.
                raise SoundServerStalled("PipeWire restarted, but WirePlumber never named its "
                                         "sink the default") from None
        else:
            self._restart_pulse()
            self._wait_for_sink()

    def _restart_pulse(self):
        proc = "/proc/%d/" % self._pulse_pid
        with open(proc + "cmdline", "rb") as f:
            argv = [a.decode() for a in f.read().split(b"\0")[:-1]]
        with open(proc + "environ", "rb") as f:
            env = dict(e.decode().split("=", 1) for e in f.read().split(b"\0") if b"=" in e)
        cwd = os.readlink(proc + "cwd")
        self.signal_sound_server(signal.SIGKILL)
        self.wait_for(lambda: not os.path.exists(proc) or
                      open(proc + "stat").read().split()[2] == "Z", what="the sound server to end")
        self._count += 1
        server = Program(argv, env, self.dir, "%02d-pulseaudio" % self._count, cwd=cwd)
        self._started.append(server)
        self._pulse_pid = server.pid

    def start_program(self, args, env=None):
        """Starts a program in the session; env adds to (or, with None values, removes from)
        the session's environment. Returns a Program; the session kills it at its end."""
        full = dict(self.env)
        for key, value in (env or {}).items():
            if value is None:
                full.pop(key, None)
            else:
                full[key] = value
        return self._spawn(list(args), os.path.basename(args[0]), full)

    def has_name(self, name):
        """Whether a connection owns the name on the session's bus."""
        out = self.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                        "--object-path", "/org/freedesktop/DBus", "--method",
                        "org.freedesktop.DBus.NameHasOwner", name], check=False)
        return "true" in out

    def wait_for(self, condition, timeout=15, what="the condition"):
        """Polls condition until it gives a true value, and returns that value. The timeout only
        catches a hang."""
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for " + what)
            time.sleep(0.05)

    def run(self, argv, timeout=30, check=True):
        """Runs a tool on the session's display and bus; returns its standard output."""
        done = subprocess.run(argv, env=self.env, capture_output=True, timeout=timeout,
                              text=True)
        if check and done.returncode != 0:
            raise RuntimeError("%s failed: %s" % (argv[0], done.stderr))
        return done.stdout

    def xdotool(self, *args):
        return self.run(["xdotool"] + [str(a) for a in args])

    def press(self, x, y, button=1):
        self.xdotool("mousemove", "--sync", x, y, "mousedown", button)

    def release(self, button=1):
        self.xdotool("mouseup", button)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", "--sync", x, y, "click", button)

    def key(self, name):
        self.xdotool("key", name)

    def screenshot(self, path):
        self.run(["import", "-window", "root", path])
        return path

    @contextlib.contextmanager
    def sound_server_stopped(self):
        """Holds the sound server still for the block: a stream plays no further than it had,
        so a play that has not handed the server its last sound cannot end. A call that waits
        for the server (an open, a close) waits as long."""
        if self._pulse_pid is None:
            raise RuntimeError("this session has no sound server")
        os.kill(self._pulse_pid, signal.SIGSTOP)
        try:
            yield
        finally:
            os.kill(self._pulse_pid, signal.SIGCONT)

    def record(self, path):
        if not self.want_pulse:
            raise RuntimeError("this session has no sound server")
        return Recording(self, path)

    def windows(self):
        """Every window under the root, from xwininfo -tree: dicts with id, name, class, the
        size and absolute position, and the ids of its ancestors (root first)."""
        # A window that goes away while xwininfo walks the tree makes it fail (BadDrawable,
        # BadWindow): the tree is then listed again, as it stands now.
        for attempt in range(5):
            done = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env,
                                  capture_output=True, timeout=30, text=True)
            if done.returncode == 0 or "X Error" not in done.stderr or attempt == 4:
                break
        if done.returncode != 0:
            raise RuntimeError("xwininfo failed: %s" % done.stderr)
        out = done.stdout
        found = []
        stack = []  # (indent, id)
        pattern = re.compile(
            r'^(\s*)(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)):?\s*(?:\((.*?)\))?\s+'
            r'(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)')
        for line in out.splitlines():
            m = pattern.match(line)
            if not m:
                continue
            indent = len(m.group(1))
            while stack and stack[-1][0] >= indent:
                stack.pop()
            classes = re.findall(r'"([^"]*)"', m.group(4) or "")
            found.append({"id": int(m.group(2), 16), "name": m.group(3), "class": classes,
                          "width": int(m.group(5)), "height": int(m.group(6)),
                          "x": int(m.group(7)), "y": int(m.group(8)),
                          "ancestors": [w for _, w in stack]})
            stack.append((indent, int(m.group(2), 16)))
        return found

    def viewable(self, window_id):
        """Whether the window is mapped and shown; a window that has gone away is not."""
        done = subprocess.run(["xwininfo", "-id", str(window_id)], env=self.env,
                              capture_output=True, timeout=30, text=True)
        return done.returncode == 0 and "IsViewable" in done.stdout

    def tray_icons(self, name=None):
        """The windows trayer docks (optionally only those with that name): the descendants of
        trayer's window that are not trayer's own."""
        windows = self.windows()
        trayers = {w["id"] for w in windows if any(c.lower() == "trayer" for c in w["class"])}
        return [w for w in windows
                if trayers & set(w["ancestors"]) and not any(c.lower() == "trayer"
                                                              for c in w["class"])
                and w["class"] and (name is None or w["name"] == name)]

    def docked_icons(self, name, timeout=15):
        """Waits until trayer has docked an icon of that name and laid it out: shown, and where
        it was at the look before (trayer maps an icon before it places it, and moves its icons
        as it grows). Returns the icons of that name then."""
        last = []

        def settled():
            icons = [w for w in self.tray_icons(name) if self.viewable(w["id"])]
            places = [(w["id"], w["x"], w["y"], w["width"], w["height"]) for w in icons]
            steady = icons and places == last
            last[:] = places
            return icons if steady else None
        return self.wait_for(settled, timeout, "the icon docked in trayer")

    def point_at(self, window):
        """Moves the pointer to the centre of a window (a dict of windows()) and waits until the
        window under it is that one, so that a press there reaches it. Returns the point."""
        x = window["x"] + window["width"] // 2
        y = window["y"] + window["height"] // 2
        x_client = XClient(self.display)
        self.xdotool("mousemove", x, y)
        self.wait_for(lambda: x_client.under_pointer() == window["id"],
                      what="the pointer over window 0x%x" % window["id"])
        return x, y


class _Adopted:
    """A server started by hand (it needed a pipe of its own), ended like a Program."""

    def __init__(self, proc):
        self.proc = proc
        self.pid = proc.pid

    def poll(self):
        return self.proc.poll()

    kill = Program.kill


def _read_line(fd, timeout, what):
    deadline = time.monotonic() + timeout
    with os.fdopen(fd, "rb", buffering=0) as f:
        line = xvfb.line_before(f, deadline)
    if not line:
        raise RuntimeError("no answer with " + what)
    return line


def _main():
    parser = argparse.ArgumentParser(description="Runs a command inside a private session.")
    parser.add_argument("--tray", default="sni", choices=Session.TRAYS)
    parser.add_argument("--no-pulse", action="store_true")
    parser.add_argument("--desktop")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    command = options.command[1:] if options.command[:1] == ["--"] else options.command
    if not command:
        parser.error("no command")
    end_on_signals()
    with Session(tray=options.tray, pulse=not options.no_pulse, desktop=options.desktop) as s:
        env = dict(s.env)
        proc = subprocess.Popen(command, env=env, preexec_fn=_die_with_parent)
        try:
            return proc.wait()
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    sys.exit(_main())
