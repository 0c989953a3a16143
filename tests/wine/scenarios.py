#!/usr/bin/env python3
"""scenarios.py: the Windows build's tests. Each scenario checks the built nalvo_120.exe, or runs it
(or another Windows program of the tests) under Wine in a private session, and exits 0 when it
holds, 1 when it does not.

    scenarios.py --win32-dir DIR [--linux-dir DIR] [--artifacts-dir DIR] SCENARIO [ARG]
    scenarios.py --list      each scenario's name, and "wine" or "files" for what it needs

Scenarios that play sound run inside tests/support/with-pulse."""

import argparse
import difflib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

# Nothing is written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sound  # noqa: E402
from wine_session import SessionError, WineSession, end_on_signals, wait_until  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TONE_SECONDS = 1.0
# What the executable may import: the system's own DLLs. msvcrt.dll is the C library MinGW builds
# on, itself part of every Windows; the GCC and C++ runtimes must be linked in.
ALLOWED_DLLS = {"user32.dll", "gdi32.dll", "kernel32.dll", "shell32.dll", "winmm.dll",
                "ole32.dll", "msvcrt.dll"}


class Failure(Exception):
    pass


# Each scenario's name ("tray-exit" for the method tray_exit), and whether it runs the program
# under Wine (in a private session, with a sound server) or only reads the built files.
SCENARIOS = {}


def scenario(under_wine=True):
    def register(method):
        SCENARIOS[method.__name__.replace("_", "-")] = under_wine
        return method
    return register


def check(condition, message):
    if not condition:
        raise Failure(message)


def tool(argv, **kwargs):
    result = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60, **kwargs)
    if result.returncode != 0:
        raise Failure("%s failed (%d): %s" % (argv[0], result.returncode,
                                             result.stderr.decode(errors="replace")))
    return result.stdout


def text(completed):
    """A Windows program's standard output as Unix text lines."""
    return completed.stdout.decode("cp932", errors="replace").replace("\r\n", "\n")


class Scenarios:
    def __init__(self, win32_dir, linux_dir, artifacts_dir):
        self.win32_dir = win32_dir
        self.linux_dir = linux_dir
        self.artifacts_dir = artifacts_dir

    def screenshot(self, wine, name):
        """Keeps a picture of the session's screen for a person to look at, when asked to."""
        if self.artifacts_dir:
            os.makedirs(self.artifacts_dir, exist_ok=True)
            wine.tool(["import", "-window", "root", os.path.join(self.artifacts_dir, name)])

    def exe(self):
        path = os.path.join(self.win32_dir, "nalvo_120.exe")
        check(os.path.isfile(path), "not built: " + path)
        return path

    def test_program(self, name):
        path = os.path.join(self.win32_dir, "tests", "wine", name)
        check(os.path.isfile(path), "not built: " + path)
        return path

    def linux_program(self, name):
        check(self.linux_dir is not None, "no --linux-dir given")
        path = os.path.join(self.linux_dir, name)
        check(os.path.isfile(path), "not built: " + path)
        return path

    # ---- the executable itself, read by independent tools ----

    @scenario(under_wine=False)
    def pe(self):
        """PE32 for Intel 80386, GUI subsystem, importing only the system's own DLLs, its texts in
        code page 932."""
        exe = self.exe()
        headers = tool(["i686-w64-mingw32-objdump", "-p", exe]).decode()
        check("file format pei-i386" in headers, "not a PE for Intel 80386")
        check(re.search(r"^Magic\s+010b\s+\(PE32\)", headers, re.M), "not PE32")
        check(re.search(r"^Subsystem\s+00000002\s+\(Windows GUI\)", headers, re.M),
              "not the GUI subsystem")
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        check({"user32.dll", "kernel32.dll", "shell32.dll", "winmm.dll", "ole32.dll"} <= dlls,
              "the program's own DLLs are missing: %s" % sorted(dlls))
        check(dlls <= ALLOWED_DLLS, "imports a DLL Windows does not ship: %s"
              % sorted(dlls - ALLOWED_DLLS))
        # The cross compiler converted the program's literals to code page 932.
        with open(exe, "rb") as image:
            data = image.read()
        for literal in ("初期化エラー", "再生に失敗しました。", "「送る」に追加できませんでした。"):
            check(literal.encode("cp932") in data and literal.encode("utf-8") not in data,
                  "the text %s is not held in code page 932" % literal)
        print("imports:", " ".join(sorted(dlls)))

    @scenario(under_wine=False)
    def resources(self):
        """The icon groups, the menu and the dialog, all language neutral, as wrestool reads them."""
        exe = self.exe()
        listing = tool(["wrestool", "-l", exe]).decode()
        entries = re.findall(r"--type=(\d+) --name=(\d+) --language=(\d+)", listing)
        check(entries, "wrestool found no resources")
        for kind, name, language in entries:
            check(language == "0", "resource %s/%s is in language %s, not neutral"
                  % (kind, name, language))
        named = {(int(kind), int(name)) for kind, name, _ in entries}
        for kind, name, what in ((14, 1000, "icon group 1000"), (14, 1001, "icon group 1001"),
                                 (4, 1002, "menu 1002"), (5, 3000, "dialog 3000")):
            check((kind, name) in named, what + " is missing")
        groups = sorted(name for kind, name in named if kind == 14)
        check(groups == [1000, 1001], "icon groups %s, expected 1000 and 1001" % groups)

        for group, size in ((1000, 32), (1001, 16)):
            images = self._icon_group(exe, group)
            check(len(images) == 1, "icon group %d holds %d images" % (group, len(images)))
            width, height, bits, image_id = images[0]
            check((width, height, bits) == (size, size, 4),
                  "icon group %d: %dx%d, %d bits; expected %dx%d, 4 bits"
                  % (group, width, height, bits, size, size))
            # The image itself: a DIB whose header agrees (height counts the mask too).
            dib = tool(["wrestool", "-x", "--raw", "--type=3", "--name=%d" % image_id, exe])
            header_size, dib_width, dib_height, _planes, dib_bits = struct.unpack_from(
                "<IiiHH", dib)
            check(header_size == 40 and (dib_width, dib_height, dib_bits) == (size, 2 * size, 4),
                  "icon image %d: not a %dx%d 4-bit DIB" % (image_id, size, size))
            # And icotool, from the .ico that wrestool rebuilds, reads the same.
            with tempfile.NamedTemporaryFile(suffix=".ico") as ico:
                ico.write(tool(["wrestool", "-x", "--type=14", "--name=%d" % group, exe]))
                ico.flush()
                listed = tool(["icotool", "-l", ico.name]).decode()
            check(re.search(r"--width=%d --height=%d --bit-depth=4\b" % (size, size), listed),
                  "icotool reads icon group %d as: %s" % (group, listed.strip()))
        self._about_template(exe)
        print(listing.strip())

    @staticmethod
    def _about_template(exe):
        """The dialog 3000 as the executable holds it: a plain dialog template."""
        t = _dialog_template(tool(["wrestool", "-x", "--raw", "--type=5", "--name=3000", exe]))
        header = {k: t[k] for k in ("style", "ex_style", "place", "menu", "class", "title",
                                    "points", "face")}
        check(header == {"style": 0x80C800C0, "ex_style": 0, "place": (0, 0, 192, 64), "menu": "",
                         "class": "", "title": "バージョン情報", "points": 9,
                         "face": "ＭＳ Ｐゴシック"}, "dialog 3000: %r" % header)
        items = [(i["class"], i["id"], i["place"], i["style"], i["ex_style"], i["data"])
                 for i in t["items"]]
        check(items == [(0x82, 3001, (8, 8, 24, 24), 0x50000003, 0, b""),
                        (0x82, 0xFFFF, (32, 8, 180, 24), 0x50020000, 0, b""),
                        (0x80, 3002, (72, 36, 50, 14), 0x50010001, 0, b"")],
              "dialog 3000's controls: %r" % items)
        texts = [i["title"] for i in t["items"]]
        check(texts[0] == 1000 and texts[2] == "OK" and
              texts[1].startswith("Nalvo Version 1.20\n") and texts[1].count("\n") == 1,
              "dialog 3000's texts: %r" % texts)

    @staticmethod
    def _icon_group(exe, group):
        """The entries of a group-icon resource: (width, height, bits per pixel, image id)."""
        data = tool(["wrestool", "-x", "--raw", "--type=14", "--name=%d" % group, exe])
        reserved, kind, count = struct.unpack_from("<HHH", data)
        check(reserved == 0 and kind == 1, "icon group %d: not an icon directory" % group)
        images = []
        for i in range(count):
            width, height, _colours, _zero, _planes, bits, _size, image_id = struct.unpack_from(
                "<BBBBHHIH", data, 6 + 14 * i)
            images.append((width or 256, height or 256, bits, image_id))
        return images

    # ---- under Wine ----

    @scenario()
    def constants(self):
        """The constants table: MinGW's headers under Wine against ours on Linux."""
        linux = subprocess.run([self.linux_program("nalvo_constants")], stdout=subprocess.PIPE,
                               timeout=60)
        with WineSession(display=False) as wine:
            windows = wine.run([self.test_program("nalvo_constants.exe")])
        windows_lines = text(windows).splitlines()
        linux_lines = linux.stdout.decode().splitlines()
        check(windows.returncode == 0, "the Windows table reports faults:\n" + text(windows))
        check(len(windows_lines) > 100, "the Windows table is short:\n" + text(windows))
        differences = list(_diff(windows_lines, linux_lines))
        check(not differences, "our headers differ from the platform's (- Windows, + ours):\n"
              + "\n".join(differences))
        check(linux.returncode == 0, "the Linux table reports faults")
        compared = {line.split()[0] for line in linux_lines}
        unlisted = sorted(_header_constants() - compared)
        check(not unlisted, "our headers define constants the table does not compare (add them "
              "to constants_table.cpp): " + " ".join(unlisted))
        print("%d lines agree" % len(linux_lines))

    @scenario()
    def play(self):
        """A WAV plays to its end and the program ends by itself with status 0."""
        with WineSession() as wine, sound.MonitorRecorder(wine.env) as recorder:
            tone = sound.write_tone(wine.path("tone.wav"), TONE_SECONDS)
            player = wine.start([self.exe(), wine.windows_path(tone)])
            status = _wait(player, 60, "the program to end after its play")
            check(status == 0, "exit status %d" % status)
            # The whole tone came out. The program ends on the notification, while the end of
            # the sound may still be on its way through the server, so the recording is given
            # time to catch up.
            try:
                wait_until(lambda: recorder.sound_seconds() >= 0.9 * TONE_SECONDS, 10,
                           what="the whole file's sound")
            except SessionError:
                raise Failure("%.2f s of sound for a %.1f s file: %s"
                              % (recorder.sound_seconds(), TONE_SECONDS, recorder.envelope()))
            print("exit 0, %.2f s of sound" % recorder.sound_seconds())

    @scenario()
    def unplayable(self):
        """A file no device plays: the failure box, answered with Enter, then exit status 0."""
        with WineSession() as wine:
            bad = sound.write_unplayable(wine.path("broken.wav"))
            player = wine.start([self.exe(), wine.windows_path(bad)])
            box = wait_until(lambda: _visible_window(wine, "^Nalvo$") or player.poll() is not None,
                             60, what="the failure box")
            # The box waits for its answer: the program is still there.
            check(player.poll() is None, "the program ended without a box (status %s)"
                  % player.returncode)
            self.screenshot(wine, "failure-box.png")
            wine.tool(["xdotool", "windowfocus", "--sync", box])
            wine.tool(["xdotool", "key", "Return"])
            status = _wait(player, 30, "the program to end after the box")
            check(status == 0, "exit status %d" % status)
            print("box answered, exit 0")

    @scenario()
    def repeat(self):
        """The menu's first item switches repeat on, so the file plays again; exit ends it."""
        with WineSession() as wine, sound.MonitorRecorder(wine.env) as recorder:
            tone = sound.write_tone(wine.path("tone.wav"), TONE_SECONDS)
            poster = self.test_program("nalvo_post_command.exe")
            # Posted as soon as the window exists: the message loop takes it once the play runs.
            toggle = wine.start([poster, "2000"])
            player = wine.start([self.exe(), wine.windows_path(tone)])
            check(_wait(toggle, 60, "the repeat command") == 0,
                  "posting 2000 failed: " + toggle.errors().decode(errors="replace"))
            # Without repeat the program would end after one play: sound past two plays' worth
            # shows that it started again.
            wait_until(lambda: recorder.sound_seconds() >= 2.5 * TONE_SECONDS
                       or player.poll() is not None, 60, what="the file to play again")
            check(player.poll() is None,
                  "the program ended (status %s) after %.2f s of sound: repeat was not on: %s"
                  % (player.returncode, recorder.sound_seconds(), recorder.envelope()))
            ended = wine.run([poster, "2002"])
            check(ended.returncode == 0, "posting 2002 failed: " + ended.stderr.decode())
            status = _wait(player, 30, "the program to end on IDM_EXIT")
            check(status == 0, "exit status %d" % status)
            print("played again (%.2f s of sound), exit 0" % recorder.sound_seconds())

    @scenario()
    def garbled_repeat(self):
        """Repeat on, and the playing MP3 overwritten with random bytes (Wine shares the open
        file with any Linux process): Wine's device ends each play of it at once and tells it as
        a successful end. The program gives repeat up after a few such plays and ends with status
        0, instead of playing it again for ever. The plays are counted from Wine's MCI trace."""
        with WineSession() as wine, sound.MonitorRecorder(wine.env) as recorder:
            song = sound.write_mp3(wine.path("song.mp3"), 4)
            poster = self.test_program("nalvo_post_command.exe")
            toggle = wine.start([poster, "2000"])
            wine.env["WINEDEBUG"] = "trace+mci"
            player = wine.start([self.exe(), wine.windows_path(song)])
            check(_wait(toggle, 60, "the repeat command") == 0,
                  "posting 2000 failed: " + toggle.errors().decode(errors="replace"))
            wait_until(lambda: recorder.sound_seconds() >= 0.5 or player.poll() is not None, 60,
                       what="the file's sound")
            check(player.poll() is None, "the program ended (status %s) before the file went bad"
                  % player.returncode)
            with open(song, "r+b") as f:
                f.write(os.urandom(os.path.getsize(song)))
            try:
                status = _wait(player, 30, "the program to give repeat up")
            finally:
                plays = player.errors().decode(errors="replace").count('(L"play BGM notify"')
                print("%d plays" % plays)
            check(status == 0, "exit status %d" % status)
            # The play the bytes went bad in and the few that end at once; on a busy machine a
            # poll tick may come between two of those and start the count again. Repeating it
            # for ever is some 45 plays a second.
            check(plays <= 50, "%d plays of a file that no longer plays" % plays)

    @scenario()
    def tray_exit(self):
        """A right-button press on the tray icon opens the popup menu; its last item, chosen with
        the keyboard, ends the program with status 0 while the file still plays."""
        with WineSession(systray=True) as wine:
            tone = sound.write_tone(wine.path("long.wav"), 30)
            player = wine.start([self.exe(), wine.windows_path(tone)])
            # With no notification area on the display, Wine shows the icons in a window of its
            # own: named so by Wine 8, unnamed by Wine 10, the one window of its desktop shown.
            tray = wait_until(lambda: _visible_window(wine, "^Wine System Tray$")
                              or _visible_window(wine, "^explorer\\.exe$", "--classname")
                              or player.poll() is not None, 60, what="Wine's tray window")
            check(player.poll() is None, "the program ended (status %s)" % player.returncode)
            shown = _visible_windows(wine)
            geometry = dict(line.split("=", 1) for line in wine.tool(
                ["xdotool", "getwindowgeometry", "--shell", tray]).stdout.decode().split())
            # The first icon sits at the window's left edge.
            wine.tool(["xdotool", "mousemove", str(int(geometry["X"]) + 8),
                       str(int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2), "click", "3"])
            wait_until(lambda: _visible_windows(wine) - shown, 30, what="the popup menu")
            self.screenshot(wine, "tray-menu.png")
            check(player.poll() is None, "the program ended with the menu")
            # Up from no selection goes round to the last item: IDM_EXIT.
            wine.tool(["xdotool", "key", "Up", "Return"])
            status = _wait(player, 30, "the program to end on the menu's exit")
            check(status == 0, "exit status %d" % status)
            print("menu opened, exit chosen, exit 0")

    @scenario()
    def about(self):
        """The version item opens the version dialog centred on the screen; Escape leaves it
        open, Enter closes it; the item again while it is open opens a second one, each closed by
        Enter while the file plays on; the file's end while one is open ends the program with 0."""
        with WineSession() as wine:
            poster = self.test_program("nalvo_post_command.exe")
            player = wine.start([self.exe(), wine.windows_path(
                sound.write_tone(wine.path("long.wav"), 60))])
            first = self._open_about(wine, poster, player, 1)[0]
            self.screenshot(wine, "about.png")
            self._check_centred(wine, first)
            self._key(wine, first, "Escape")
            time.sleep(1)
            check(_visible_windows_named(wine, ABOUT_CAPTION) == [first], "Escape closed it")
            second = [w for w in self._open_about(wine, poster, player, 2) if w != first][0]
            self._check_centred(wine, second)
            self._key(wine, second, "Return")
            wait_until(lambda: _visible_windows_named(wine, ABOUT_CAPTION) == [first], 30,
                       what="the second dialog to close on Enter")
            self._key(wine, first, "Return")
            wait_until(lambda: not _visible_windows_named(wine, ABOUT_CAPTION), 30,
                       what="the first dialog to close on Enter")
            check(player.poll() is None, "the program ended (status %s) with the dialogs"
                  % player.returncode)
            check(wine.run([poster, "2002"]).returncode == 0, "posting 2002 failed")
            check(_wait(player, 30, "the program to end on IDM_EXIT") == 0, "exit status")

            short = wine.start([self.exe(), wine.windows_path(
                sound.write_tone(wine.path("short.wav"), 4))])
            self._open_about(wine, poster, short, 1)
            status = _wait(short, 60, "the program to end at the file's end")
            check(status == 0, "exit status %d with the dialog open" % status)
            print("dialogs centred, Escape kept, Enter closed, second dialog, exit 0")

    def _open_about(self, wine, poster, player, count):
        # The poster gives up after a minute without the window; it is asked again meanwhile
        # only if it gave up.
        posted = wait_until(lambda: (lambda r: r if r.returncode != 2 else None)(
            wine.run([poster, "2001"])), 60, what="the player's window")
        check(posted.returncode == 0, "posting 2001 failed: " + posted.stderr.decode())
        return wait_until(lambda: len(_visible_windows_named(wine, ABOUT_CAPTION)) == count and
                          _visible_windows_named(wine, ABOUT_CAPTION) or player.poll() is not None,
                          60, what="%d version dialog(s)" % count)

    @staticmethod
    def _key(wine, window, key):
        # A click on the dialog's empty corner activates it: Wine, with no window manager, gives
        # the focus back to the hidden owner when a dialog ends, and takes no focus from X alone.
        wine.tool(["xdotool", "mousemove", "--window", window, "3", "3", "click", "1"])
        wine.tool(["xdotool", "windowfocus", "--sync", window])
        wine.tool(["xdotool", "key", key])

    @staticmethod
    def _check_centred(wine, window):
        """Without a window manager the X window is the dialog's client area, and Wine's own frame
        around it is not drawn: the frame's borders are equal left and right, so the client area
        is centred across, and the caption above it puts it lower by half the caption's height
        (under 16 pixels)."""
        geometry = dict(line.split("=", 1) for line in wine.tool(
            ["xdotool", "getwindowgeometry", "--shell", window]).stdout.decode().split())
        x, y = int(geometry["X"]), int(geometry["Y"])
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        across = x + width // 2 - 1024 // 2
        down = y + height // 2 - 768 // 2
        check(abs(across) <= 1 and 0 <= down < 16,
              "the dialog's client area %dx%d+%d+%d is not centred on 1024x768"
              % (width, height, x, y))

    @scenario()
    def mci(self):
        """The same MCI command strings answered by Wine's winmm and by our layer, live."""
        with WineSession() as wine:
            tone = sound.write_tone(wine.path("tone.wav"), TONE_SECONDS)
            bad = sound.write_unplayable(wine.path("broken.wav"))
            missing = wine.path("missing.wav")
            ours = wine.tool([self.linux_program("nalvo_mci_probe"), tone, bad, missing],
                             check=False)
            windows = wine.run([self.test_program("nalvo_mci_probe.exe"), wine.windows_path(tone),
                                wine.windows_path(bad), wine.windows_path(missing)])
        windows_text, ours_text = text(windows), ours.stdout.decode(errors="replace")
        print("---- Wine ----\n" + windows_text + "---- our layer ----\n" + ours_text)
        check(windows.returncode == 0, "the Windows probe failed: " + windows.stderr.decode())
        check(ours.returncode == 0, "the Linux probe failed: " + ours.stderr.decode())
        windows_replies, our_replies = _replies(windows_text), _replies(ours_text)
        problems = []
        for key, value in EXPECTED_REPLIES.items():
            if windows_replies.get(key) != value:
                problems.append("Wine: %s is %r, the player relies on %r"
                                % (key, windows_replies.get(key), value))
        for key in sorted(set(windows_replies) | set(our_replies)):
            theirs, mine = windows_replies.get(key), our_replies.get(key)
            if key == "length" and theirs and mine and theirs.isdigit() and mine.isdigit():
                if abs(int(theirs) - int(mine)) > 50:
                    problems.append("length: Wine %s ms, ours %s ms" % (theirs, mine))
            elif theirs != mine:
                problems.append("%s: Wine %r, ours %r" % (key, theirs, mine))
        check(not problems, "\n".join(problems))

    @scenario()
    def sendto(self):
        """An empty command line: the notice, then the question answered Yes with Enter; the
        shortcut goes into the user's Send To folder, pointing at the running program (a copy
        under another name, started from another folder), and the closing box follows; exit 0.
        Started again from the root of drive C:, the shortcut starts in that root, C:\\, not in
        the drive's current folder (C: alone)."""
        with WineSession() as wine:
            folder = wine.path("program folder")
            os.makedirs(folder)
            exe = os.path.join(folder, "player.exe")
            shutil.copyfile(self.exe(), exe)
            fields, report = self._offer_answered_yes(wine, [exe], "sendto-%s.png")
            print(report)
            check(_unix_path(fields.get("Local path")) == exe,
                  "target: %s" % fields.get("Local path"))
            check(_unix_path(fields.get("Working directory")) == folder,
                  "working directory: %s" % fields.get("Working directory"))
            check(_unix_path(fields.get("Icon location")) == exe,
                  "icon: %s" % fields.get("Icon location"))

            shutil.copyfile(self.exe(), wine.path("prefix", "drive_c", "player.exe"))
            fields, report = self._offer_answered_yes(wine, ["C:\\player.exe"], None)
            print(report)
            check(_windows_path(fields.get("Local path")) == "C:\\player.exe",
                  "target at the root: %s" % fields.get("Local path"))
            check(_windows_path(fields.get("Working directory")) == "C:\\",
                  "working directory at the root: %s" % fields.get("Working directory"))

    def _offer_answered_yes(self, wine, argv, shots):
        """Runs the program with an empty command line, answers each of its three boxes with
        Enter (Yes to the question), and reads the one Nalvo.lnk in the user's Send To folder:
        lnkinfo's fields and report. shots: a screenshot file name with %s for the box, or None."""
        player = wine.start(argv)
        for step, shot in (("the notice", "notice"), ("the question", "question"),
                           ("the closing box", "added")):
            box = wait_until(lambda: _visible_window(wine, "^Nalvo$")
                             or player.poll() is not None, 60, what=step)
            check(player.poll() is None, "the program ended (status %s) before %s"
                  % (player.returncode, step))
            if shots:
                self.screenshot(wine, shots % shot)
            wine.tool(["xdotool", "windowfocus", "--sync", box])
            wine.tool(["xdotool", "key", "Return"])
            wait_until(lambda: _visible_window(wine, "^Nalvo$") != box, 30,
                       what="%s to close" % step)
        status = _wait(player, 30, "the program to end after the offer")
        check(status == 0, "exit status %d" % status)
        links = [os.path.join(d, "Nalvo.lnk") for d, _, files in os.walk(wine.path("prefix"))
                 if os.path.basename(d) == "SendTo" and "Nalvo.lnk" in files]
        check(len(links) == 1, "Nalvo.lnk in the Send To folders: %s" % links)
        check(os.sep + os.path.join("Microsoft", "Windows", "SendTo") in links[0],
              "not the user's Send To folder: " + links[0])
        return _lnkinfo(links[0])

    @scenario()
    def shortcut(self):
        """The same shortcut saved by Wine's shell link and by our layer: lnkinfo reads the same
        target, working directory, arguments, description and icon from both files, and every
        other field that differs is listed, with its reason, in known-differences.txt."""
        with WineSession(display=False) as wine:
            folder = wine.path("program folder")
            os.makedirs(folder)
            # A real file, so that both fill in what its directory entry says.
            target = os.path.join(folder, "nalvo_120.exe")
            shutil.copyfile(self.exe(), target)
            ours_link, wine_link = wine.path("ours.lnk"), wine.path("wine.lnk")
            arguments, description = "--start 5", "A test shortcut"
            ours = wine.tool([self.linux_program("nalvo_link_probe"), ours_link, target, folder,
                              arguments, description, target], check=False)
            windows = wine.run([self.test_program("nalvo_link_probe.exe"),
                                wine.windows_path(wine_link), wine.windows_path(target),
                                wine.windows_path(folder), arguments, description,
                                wine.windows_path(target)])
            check(ours.returncode == 0, "the Linux probe failed: " + ours.stdout.decode())
            check(windows.returncode == 0, "the Windows probe failed: " + text(windows))
            ours_fields, ours_text = _lnkinfo(ours_link)
            wine_fields, wine_text = _lnkinfo(wine_link)
        print("---- Wine ----\n" + wine_text + "---- our layer ----\n" + ours_text)
        expected = {"Local path": target, "Working directory": folder,
                    "Command line arguments": arguments, "Description": description,
                    "Icon location": target, "Icon index": "0"}
        problems = []
        for field, value in expected.items():
            for who, fields in (("Wine", wine_fields), ("ours", ours_fields)):
                if _unix_path(fields.get(field)) != value:
                    problems.append("%s: %s is %r, expected %r" % (who, field, fields.get(field),
                                                                  value))
        known = set(_known_differences("shortcut"))
        for field in sorted(set(wine_fields) | set(ours_fields)):
            theirs, mine = _unix_path(wine_fields.get(field)), _unix_path(ours_fields.get(field))
            if field not in expected and theirs != mine and field.replace(" ", "_") not in known:
                problems.append("%s: Wine %r, ours %r (not in known-differences.txt)"
                                % (field, theirs, mine))
        check(not problems, "\n".join(problems))

    def api(self, library):
        """The layer's Windows-API tests of one library, run against Wine's implementation."""
        program = self.test_program("%s_api_tests.exe" % library)
        known = _known_differences(library)
        argv = [program, "--gtest_color=no"]
        if known:
            argv.append("--gtest_filter=-" + ":".join(known))
        with WineSession() as wine:
            result = wine.run(argv, timeout=240)
        output = text(result)
        print(output)
        check(result.returncode == 0, "%s's tests fail under Wine (status %d):\n%s"
              % (library, result.returncode, result.stderr.decode(errors="replace")))
        check(re.search(r"\[  PASSED  \] [1-9]", output), "no test ran")
        check("[  SKIPPED ]" not in output, "a test skipped under Wine")


# The replies the player relies on, as Windows gives them.
EXPECTED_REPLIES = {
    "open": "0",
    "play": "0",
    "mode-while-playing": "playing",
    "position-is-decimal": "1",
    "notify-at-end": "1",
    "mode-after-end-is-playing": "0",
    "replay": "0",
    "mode-while-replaying": "playing",
    "notify-at-replay-end": "1",
    "notify-after-stop": "4",
    "open-unplayable-fails": "1",
    "play-unopened-fails": "1",
    "open-missing-fails": "1",
}


def _dialog_template(data):
    """A plain dialog template (DLGTEMPLATE and its items) as a dict; ordinals as numbers,
    strings as text."""
    at = 0

    def words(fmt):
        nonlocal at
        values = struct.unpack_from("<" + fmt, data, at)
        at += struct.calcsize("<" + fmt)
        return values

    def string():
        nonlocal at
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        text = data[at:end].decode("utf-16-le")
        at = end + 2
        return text

    def sz_or_ord():
        if data[at:at + 2] == b"\xff\xff":
            return words("HH")[1]
        return string()

    style, ex_style, count, x, y, cx, cy = words("IIHhhhh")
    t = {"style": style, "ex_style": ex_style, "place": (x, y, cx, cy), "menu": sz_or_ord(),
         "class": sz_or_ord(), "title": string(), "items": []}
    if style & 0x40:  # DS_SETFONT
        t["points"] = words("H")[0]
        t["face"] = string()
    for _ in range(count):
        at = (at + 3) & ~3
        style, ex_style, x, y, cx, cy, ident = words("IIhhhhH")
        item = {"style": style, "ex_style": ex_style, "place": (x, y, cx, cy), "id": ident,
                "class": sz_or_ord(), "title": sz_or_ord()}
        size = words("H")[0]
        item["data"] = data[at:at + size - 2] if size else b""
        at += max(size - 2, 0)
        t["items"].append(item)
    return t


def _replies(output):
    replies = {}
    for line in output.splitlines():
        key, _, value = line.partition(" ")
        if key and key != "info":
            replies[key] = value
    return replies


def _diff(expected, actual):
    for line in difflib.unified_diff(expected, actual, lineterm="", n=0):
        if line.startswith(("-", "+")) and not line.startswith(("---", "+++")):
            yield line


# Object-like macros of our headers that are no platform constant.
NOT_CONSTANTS = {"WINAPI", "CALLBACK", "APIENTRY", "WINUSERAPI", "CONST", "NULL",
                 "MAKEINTRESOURCE", "STDMETHODCALLTYPE"}


def _header_constants():
    """The object-like macros that our headers define, but for include guards: each must be in
    the table, so a constant added to our headers is compared with the platform's too."""
    names = set()
    include = os.path.join(HERE, "..", "..", "platform", "include")
    for header in sorted(os.listdir(include)):
        with open(os.path.join(include, header), encoding="utf-8") as source:
            for match in re.finditer(r"^\s*#\s*define\s+([A-Za-z_]\w*)(\(?)", source.read(), re.M):
                name, function_like = match.groups()
                if not function_like and not name.startswith("NALVO_") and \
                        name not in NOT_CONSTANTS:
                    names.add(name)
    return names


def _lnkinfo(path):
    """lnkinfo's fields of a shortcut, 'Name : value' by name, and its whole report."""
    report = tool(["lnkinfo", path]).decode(errors="replace")
    fields = {}
    for line in report.splitlines():
        if line.startswith("\t") and ": " in line:
            name, value = line[1:].split(": ", 1)
            fields[name.strip()] = value.strip()
    return fields, report


def _unix_path(value):
    """A path as Wine names it, Z: being the Unix root, as the Linux build names it. lnkinfo
    20240423 (Debian 13) writes each backslash twice, 20181227 (Debian 12) once."""
    if value and re.match(r"^[Zz]:\\", value):
        return re.sub(r"\\+", "/", value[2:])
    return value


def _windows_path(value):
    """A Windows path as lnkinfo writes it, each backslash once (see _unix_path)."""
    return re.sub(r"\\+", r"\\", value) if value else value


def _known_differences(library):
    """Tests listed in known-differences.txt for the library: 'library Suite.Test  reason'."""
    names = []
    with open(os.path.join(HERE, "known-differences.txt"), encoding="utf-8") as listing:
        for line in listing:
            fields = line.split()
            if len(fields) >= 2 and not line.startswith("#") and fields[0] == library:
                names.append(fields[1])
    return names


def _visible_window(wine, pattern, field="--name"):
    found = wine.tool(["xdotool", "search", "--onlyvisible", field, pattern], check=False)
    ids = found.stdout.decode().split()
    return ids[0] if ids else None


ABOUT_CAPTION = "バージョン情報"


def _visible_windows_named(wine, name):
    """The visible windows with exactly that name, oldest first."""
    found = wine.tool(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                      check=False)
    return found.stdout.decode().split()


def _visible_windows(wine):
    return set(wine.tool(["xdotool", "search", "--onlyvisible", "--name", ".*"],
                         check=False).stdout.split())


def _wait(process, timeout, what):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("timed out waiting for " + what)


def main():
    if sys.argv[1:] == ["--list"]:
        for name, under_wine in SCENARIOS.items():
            print(name, "wine" if under_wine else "files")
        return 0
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--win32-dir", required=True, help="the built Windows tree")
    parser.add_argument("--linux-dir", help="where the Linux build put its test programs")
    parser.add_argument("--artifacts-dir", help="where to keep screenshots")
    parser.add_argument("scenario", choices=list(SCENARIOS) + ["api"])
    parser.add_argument("argument", nargs="?", help="for api: the library")
    args = parser.parse_args()
    end_on_signals()
    scenarios = Scenarios(os.path.abspath(args.win32_dir),
                          os.path.abspath(args.linux_dir) if args.linux_dir else None,
                          args.artifacts_dir)
    try:
        if args.scenario == "api":
            check(args.argument, "api needs a library")
            scenarios.api(args.argument)
        else:
            getattr(scenarios, args.scenario.replace("-", "_"))()
    except (Failure, SessionError, subprocess.TimeoutExpired) as failure:
        print("FAIL %s: %s" % (args.scenario, failure), file=sys.stderr)
        return 1
    print("PASS " + args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
