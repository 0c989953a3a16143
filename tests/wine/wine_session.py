"""wine_session.py: a private Windows for one test: its own X server (Xvfb), its own Wine prefix in
a temporary directory and a Japanese locale, all gone when the test ends, whatever the outcome.

Run it inside tests/support/with-pulse, which gives the private sound server; Wine's PulseAudio
driver finds it through PULSE_SERVER."""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xvfb  # noqa: E402

# A single test never needs longer; only a hang reaches these.
BOOT_TIMEOUT = 180
RUN_TIMEOUT = 60


class SessionError(Exception):
    pass


def _start_xvfb(env):
    """Starts the X server (tests/support/xvfb.py); returns (process, display)."""
    try:
        return xvfb.start(["1024x768x24"], env)
    except RuntimeError as error:
        raise SessionError(str(error)) from error


def _japanese_locale(directory):
    """Compiles ja_JP.UTF-8 into the session's own directory, so that Wine takes code page 932 as
    the ANSI code page (the program's strings are 932) without touching the system's locales."""
    os.makedirs(directory, exist_ok=True)
    target = os.path.join(directory, "ja_JP.UTF-8")
    result = subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8", target],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    if not os.path.isdir(target):
        raise SessionError("localedef failed: " + result.stdout.decode(errors="replace"))
    return directory


class WineSession:
    """with WineSession() as wine: wine.run([...]); wine.start([...])"""

    def __init__(self, display=True, systray=False):
        self.want_display = display
        self.want_systray = systray
        self.root = None
        self.env = None
        self.xvfb = None
        self.watchdog = None
        self.children = []
        self.started = 0

    # ---- set-up and tear-down ----

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="nalvo-wine.")
        try:
            self._set_up()
        except BaseException:
            self._tear_down()
            raise
        return self

    def __exit__(self, *exc):
        self._tear_down()
        return False

    def _set_up(self):
        home = os.path.join(self.root, "home")
        os.makedirs(home)
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "WINEPREFIX": os.path.join(self.root, "prefix"),
            "WINEARCH": "win32",
            "WINEDEBUG": "-all",
            # No offer to download Mono or Gecko: those installers would open windows.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "LOCPATH": _japanese_locale(os.path.join(self.root, "locale")),
            "LANG": "ja_JP.UTF-8",
            "LC_ALL": "ja_JP.UTF-8",
        })
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        if self.want_display:
            self.xvfb, env["DISPLAY"] = _start_xvfb(env)
        self.env = env
        self._start_watchdog()
        os.makedirs(env["WINEPREFIX"])
        # A persistent server for the whole session, so each program starts in a moment; the
        # tear-down ends it with everything Wine started.
        subprocess.run(["wineserver", "-p"], env=env, check=True, timeout=30)
        self.run(["wineboot", "--init"], timeout=BOOT_TIMEOUT)
        if self.want_systray:
            self._show_systray()

    def _show_systray(self):
        """With no notification area on the display, Wine 8 shows the icons in a window of its
        own; Wine 10 only when asked (ShowSystray), which its desktop process reads as it starts.
        So the value is set, and the server ended and started again: the next program starts a new
        desktop."""
        self.run(["reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "ShowSystray", "/t",
                  "REG_DWORD", "/d", "1", "/f"])
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=30)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=30)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, timeout=30)

    def _start_watchdog(self):
        """Should this process be killed outright, a detached watcher still ends Wine and Xvfb and
        removes the directory."""
        xvfb_pid = str(self.xvfb.pid) if self.xvfb else ""
        script = (
            'while kill -0 "$1" 2>/dev/null; do sleep 0.5; done; '
            'wineserver -k 2>/dev/null; '
            '[ -n "$2" ] && kill -9 "$2" 2>/dev/null; '
            'rm -rf "$3"')
        self.watchdog = subprocess.Popen(
            ["sh", "-c", script, "watchdog", str(os.getpid()), xvfb_pid, self.root],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=self.env, start_new_session=True)

    def _tear_down(self):
        for child in self.children:
            if child.poll() is None:
                child.kill()
                child.wait()
        if self.env is not None:
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30)
            with contextlib.suppress(subprocess.TimeoutExpired):
                subprocess.run(["wineserver", "-w"], env=self.env, timeout=30)
        if self.xvfb is not None:
            stop_process(self.xvfb)
        if self.watchdog is not None:
            self.watchdog.kill()
            self.watchdog.wait()
        if self.root is not None:
            shutil.rmtree(self.root, ignore_errors=True)

    # ---- running programs ----

    def path(self, *parts):
        """A path inside the session's directory."""
        return os.path.join(self.root, *parts)

    @staticmethod
    def windows_path(unix_path):
        """The path as a Windows program names it: Wine's drive Z: is the Unix root."""
        return "Z:" + os.path.abspath(unix_path).replace("/", "\\")

    def run(self, argv, timeout=RUN_TIMEOUT):
        """Runs a Windows program to its end; returns a CompletedProcess with its stdout and stderr
        as bytes. The output goes through files, not pipes: the Wine processes that a program
        starts (services, explorer) inherit its handles and would hold a pipe open to the end of
        the session."""
        child = self.start(argv)
        try:
            child.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
            raise SessionError("%s did not end within %d s" % (argv[0], timeout))
        return subprocess.CompletedProcess(argv, child.returncode, child.output(), child.errors())

    def start(self, argv):
        """Starts a Windows program and returns it as a Popen whose output() and errors() give
        what it has written so far; the session ends it if it is still running at the end."""
        self.started += 1
        out_path = self.path("out.%d" % self.started)
        err_path = self.path("err.%d" % self.started)
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            child = subprocess.Popen(["wine"] + list(argv), env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        child.output = lambda: _read(out_path)
        child.errors = lambda: _read(err_path)
        self.children.append(child)
        return child

    def tool(self, argv, timeout=RUN_TIMEOUT, check=True):
        """Runs a Linux tool (xdotool, pactl, ...) against the session's display and sound."""
        return subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                              check=check)


def _read(path):
    with open(path, "rb") as source:
        return source.read()


def stop_process(process, grace=10):
    """Ends a started process: SIGTERM, then SIGKILL should it outlast the grace seconds."""
    process.terminate()
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def wait_until(predicate, timeout, interval=0.1, what="condition"):
    """Polls predicate until it holds; raises SessionError after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise SessionError("timed out waiting for " + what)
        time.sleep(interval)


def end_on_signals():
    """Turns SIGTERM and SIGHUP into an exception, so that the with-statement's tear-down runs."""
    def handler(signum, _frame):
        raise SystemExit(128 + signum)
    signal.signal(signal.SIGTERM, handler)
    signal.signal(signal.SIGHUP, handler)
