#!/usr/bin/python3
"""session_faults_test.py: what a user's session does to a playing program, on a private desktop
(harness.py): the X server ended as at a logout (SIGTERM) or killed, whatever of the program is
open; a file that no longer decodes while repeat is on; the sound server, PulseAudio or PipeWire,
restarted or killed mid-play. Each ends the program with status 0: the session's end through its
window's WM_CLOSE, a play that can't go on with an "err:winmm:" line saying why, never a spin or
a silent wait; a restarted server is found again and the file plays on to its end.

    tests/e2e/session_faults_test.py build/nalvo_120 [SessionFaultsTest.test_name ...]
"""
import os
import re
import select
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import menu_box_test  # noqa: E402
import script_main  # noqa: E402
import harness  # noqa: E402
from harness import trace  # noqa: E402
from menu_box_test import IDM_PROGRESS, DesktopHelpers  # noqa: E402

ERR_LINE = re.compile(r"^err:winmm: .+$", re.M)


class CuttingProxy:
    """A display on the loopback (127.0.0.1:N) that passes connections to the session's X server
    and cuts each one after the server's first `after` answers, as the server's end would while
    the program is still setting its connections up."""

    def __init__(self, session, after):
        self.target = "/tmp/.X11-unix/X" + session.display[1:]
        self.after = after
        self.listener = socket.socket()
        for number in range(500, 1000):
            try:
                self.listener.bind(("127.0.0.1", 6000 + number))
                break
            except OSError:
                continue
        self.display = "127.0.0.1:%d" % number
        self.listener.listen(8)
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX)
            server.connect(self.target)
            threading.Thread(target=self._pass, args=(client, server), daemon=True).start()

    def _pass(self, client, server):
        answers = 0
        try:
            while answers < self.after:
                ready = select.select([client, server], [], [])[0]
                if client in ready:
                    data = client.recv(65536)
                    if not data:
                        break
                    server.sendall(data)
                if server in ready:
                    data = server.recv(65536)
                    if not data:
                        break
                    answers += 1
                    client.sendall(data)
        except OSError:
            pass
        client.close()
        server.close()

    def close(self):
        self.listener.close()


class SessionFaultsTest(DesktopHelpers, unittest.TestCase):
    def plays(self, p):
        return trace(p).commands().count("play BGM notify")

    def repeat_on(self, s, p, item):
        """Repeat switched on through the host's menu, as a user would."""
        s.wait_for(lambda: s.sni.menu(item)[1].count("\n") == 3, what="the host's menu")
        s.sni.menu_open(item, "gnome")
        s.wait_for(lambda: len(trace(p).calls("user32", "TrackPopupMenu")) >= 1 and
                   len(trace(p).calls("user32", "GetCursorPos")) >= 2, what="the popup")
        s.sni.menu_click(item, 0, "closed-first")
        s.wait_for(lambda: IDM_PROGRESS in self.commands(p), what="repeat on")

    def mp3(self, name, seconds):
        path = os.path.join(self.dir, name)
        subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=%d" % (seconds * 43),
                        "samplesperbuffer=1024", "!", "audio/x-raw,rate=44100", "!",
                        "lamemp3enc", "!", "filesink", "location=" + path], check=True,
                       timeout=60, stdout=subprocess.DEVNULL)
        return path

    def assertEndedWithReason(self, p, within):
        """The play could not go on: the program ended as after a failure, status 0, the device
        closed and the icon gone, and standard error says why."""
        self.assertEqual(p.wait(within), 0, p.stderr()[-3000:])
        err = p.stderr()
        self.assertRegex(err, ERR_LINE)
        self.assertIn("close BGM", trace(p).commands())

    # ---- the session's end, whatever is open ----

    def ogg(self, name, seconds):
        path = os.path.join(self.dir, name)
        subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=%d" % (seconds * 43),
                        "samplesperbuffer=1024", "!", "audio/x-raw,rate=44100", "!",
                        "vorbisenc", "!", "oggmux", "!", "filesink", "location=" + path],
                       check=True, timeout=60, stdout=subprocess.DEVNULL)
        return path

    def assertSessionEnded(self, p):
        """Through the window's WM_CLOSE: the device closed, the icon deleted, status 0."""
        self.assertEqual(p.wait(20), 0, p.stderr()[-4000:])
        self.assertIn("close BGM", trace(p).commands(), trace(p).records[-20:])
        self.assertTrue([c for c in trace(p).calls("shell32", "Shell_NotifyIconA")
                         if c.args[0] == 2 and c.result == 1], trace(p).records[-20:])

    def open_thing(self, s, what):
        """Opens the menu, a message box or the version dialog; the started program."""
        if what == "box":
            p = s.start_program([menu_box_test.NALVO, self.unplayable()],
                                env={"PLATFORM_TRACE": "1"})
            self.wait_shown(s, what="the failure message")
            return p
        # A menu whose first item's text and size change at every tick (a name found to
        # bring GTK's crash at the logout every time).
        p, item = self.started(s, [self.ogg("tone30.ogg", 30)])
        menu = self.open_menu(s, item, 300, 200)
        if what == "dialog":
            self.choose(s, menu, 2)
            s.wait_for(lambda: [t for _, t in self.shown(s) if t.startswith("Nalvo Version")],
                       what="the version dialog")
        else:
            time.sleep(1.5)  # some ticks rewrite the open menu
        return p

    def test_the_x_server_ended_whatever_is_open_ends_the_session(self):
        for what in ("menu", "box", "dialog"):
            for sig in (signal.SIGTERM, signal.SIGKILL):
                with self.subTest(what=what, signal=sig.name):
                    s = self.session(tray="sni")
                    p = self.open_thing(s, what)
                    s.signal_x(sig)
                    self.assertSessionEnded(p)
                    s.close()

    def test_the_whole_session_told_to_end_at_once_ends_the_program_with_0(self):
        for what in ("menu", "box", "dialog"):
            with self.subTest(what=what):
                s = self.session(tray="sni")
                p = self.open_thing(s, what)
                # X server, bus and program, as a logout's SIGTERM to the session's processes.
                s.signal_x(signal.SIGTERM)
                s.signal_bus(signal.SIGTERM)
                p.proc.send_signal(signal.SIGTERM)
                self.assertEqual(p.wait(20), 0, p.stderr()[-4000:])
                self.assertIn("close BGM", trace(p).commands(), trace(p).records[-20:])
                s.close()

    def test_the_x_server_gone_while_the_connections_are_set_up_ends_with_0(self):
        # A copy with no file opens its connection and the toolkit's for the offer's box; the
        # server ends at points inside Xlib's and GDK's set-up, and just after.
        for after in (1, 3, 6, 12, 24):
            with self.subTest(after=after):
                s = self.session(tray="sni")
                proxy = CuttingProxy(s, after)
                self.addCleanup(proxy.close)
                p = s.start_program([menu_box_test.NALVO], env={"PLATFORM_TRACE": "1",
                                                                 "DISPLAY": proxy.display})
                self.assertEqual(p.wait(20), 0, p.stderr()[-2000:])
                s.close()

    # ---- a play that can't go on ----

    def test_a_file_that_no_longer_decodes_under_repeat_ends_with_the_reason(self):
        s = self.session(tray="sni")
        path = self.mp3("song.mp3", 3)
        p, item = self.started(s, [path])
        self.repeat_on(s, p, item)
        size = os.path.getsize(path)
        with open(path, "r+b") as f:  # the same file, its bytes gone bad
            f.write(os.urandom(size))
        self.assertEndedWithReason(p, 20)
        self.assertLessEqual(self.plays(p), 3, "the play was repeated on a file it can't play")

    @staticmethod
    def progress(p):
        """The percentages the progress update has written, in order."""
        return [int(c.args[4].split("%")[0]) for c in trace(p).calls("user32", "ModifyMenuA")]

    def restarted_server_is_found_again(self, pipewire, with_pulse=False):
        # A server that never came back is tried again in a new session; the program's part
        # is only judged once the server did come back.
        for attempt in range(3):
            s = self.session(tray="sni", pipewire=pipewire)
            before = s.record(os.path.join(self.dir, "before.wav"))
            p, item = self.started(s, [self.media("tone.wav", 6)])
            s.wait_for(lambda: self.progress(p) and self.progress(p)[-1] >= 25, what="a quarter")
            before.stop()
            self.assertTrue(before.has_sound(), "no sound before the restart")
            try:
                s.restart_sound_server(with_pulse)
                break
            except harness.SoundServerStalled as stalled:
                s.close()
                if attempt == 2:
                    raise stalled
        restarted = time.monotonic()
        reached = self.progress(p)[-1]
        recording = s.record(os.path.join(self.dir, "after.wav"))
        self.assertEqual(p.wait(20), 0, p.stderr()[-3000:])
        recording.stop()
        self.assertNotRegex(p.stderr(), ERR_LINE)
        # It went on from where it stood, not from the start, and within 2 s of the restart.
        after = self.progress(p)[len(self.progress(p)) - 1:]
        later = [n for n in self.progress(p) if n >= reached]
        self.assertGreaterEqual(max(later), 90, self.progress(p))
        self.assertLess(time.monotonic() - restarted, (100 - reached) / 100 * 6 + 2.5, after)
        self.assertTrue(recording.has_sound(), "no sound after the restart")
        self.assertEqual(self.plays(p), 1)

    def test_a_restarted_sound_server_is_found_again_and_the_file_plays_to_its_end(self):
        self.restarted_server_is_found_again(pipewire=False)

    def test_a_restarted_pipewire_is_found_again_and_the_file_plays_to_its_end(self):
        for with_pulse in (False, True):  # pipewire-pulse runs on, or is restarted too
            with self.subTest(with_pulse=with_pulse):
                self.restarted_server_is_found_again(pipewire=True, with_pulse=with_pulse)

    def killed_server_ends_the_play(self, pipewire):
        for repeat in (False, True):
            with self.subTest(repeat=repeat):
                s = self.session(tray="sni", pipewire=pipewire)
                p, item = self.started(s, [self.media("long.wav", 60)])
                if repeat:
                    self.repeat_on(s, p, item)
                s.wait_for(lambda: "status BGM position" in trace(p).commands(),
                           what="the play under way")
                s.signal_sound_server(signal.SIGKILL)
                began = time.monotonic()
                self.assertEndedWithReason(p, 15)
                # The device looks for the server again for a while before it gives up.
                self.assertLess(time.monotonic() - began, 6)
                self.assertEqual(self.plays(p), 1)
                s.close()

    def test_the_sound_server_killed_mid_play_ends_with_the_reason(self):
        self.killed_server_ends_the_play(pipewire=False)

    def test_pipewire_killed_mid_play_ends_with_the_reason(self):
        self.killed_server_ends_the_play(pipewire=True)


if __name__ == "__main__":
    script_main.main(__doc__, menu_box_test)
