#!/usr/bin/python3
"""media_controls_test.py: the playing program on the desktop's media controls (MPRIS), driven
with playerctl as a user's media keys and shell would drive it, on a private desktop
(harness.py) with no tray at all, where the controls are the program's one visible trace:

    playerctl -l lists each playing copy, and reads its name (or the title the file's tags
    give, with their artist and album), URI, length and status;
    play-pause holds the sound (the sink's monitor goes silent, the position stands still) and
    lets it go on, the program seeing none of it: the file still plays to its end and the
    program ends by itself with 0, no MCI command sent on its behalf;
    stop and quit end the session with 0, as SIGTERM does;
    two copies are two players, each held and stopped on its own.

    tests/e2e/media_controls_test.py build/nalvo_120 [MediaControlsTest.test_name ...]
"""
import os
import subprocess
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import menu_box_test  # noqa: E402
import script_main  # noqa: E402
from harness import trace  # noqa: E402
from menu_box_test import DesktopHelpers  # noqa: E402

MPRIS = "org.mpris.MediaPlayer2"
PLAYER = MPRIS + ".Player"
PATH = "/org/mpris/MediaPlayer2"
# What the program sends of itself: the controls add no command.
OWN_COMMANDS = {"open", "set", "play", "status", "close"}


class MediaControlsTest(DesktopHelpers, unittest.TestCase):
    # ---- helpers ----

    @staticmethod
    def player(p):
        return "nalvo.instance%d" % p.pid

    def ctl(self, s, p, *args, check=True):
        return s.run(["playerctl", "--player", self.player(p)] + list(args), check=check).strip()

    def call(self, s, p, method):
        """A method of the player's called over the bus, for what playerctl does not offer."""
        s.run(["gdbus", "call", "--session", "--dest", MPRIS + "." + self.player(p),
               "--object-path", PATH, "--method", method])

    def players(self, s):
        return s.run(["playerctl", "--list-all"], check=False).split()

    def start(self, s, path):
        p = s.start_program([menu_box_test.NALVO, path], env={"PLATFORM_TRACE": "1"})
        s.wait_for(lambda: self.player(p) in self.players(s) or p.poll() is not None,
                   what="the player on the bus")
        self.assertIsNone(p.poll(), p.stderr()[-2000:])
        s.wait_for(lambda: self.ctl(s, p, "status", check=False) == "Playing",
                   what="the player playing")
        return p

    def properties(self, s, p, interface):
        """Every property of one interface, read over the bus as a shell reads them."""
        from gi.repository import Gio, GLib
        bus = Gio.DBusConnection.new_for_address_sync(
            s.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        try:
            reply = bus.call_sync("org.mpris.MediaPlayer2." + self.player(p), PATH,
                                  "org.freedesktop.DBus.Properties", "GetAll",
                                  GLib.Variant("(s)", (interface,)), GLib.VariantType("(a{sv})"),
                                  Gio.DBusCallFlags.NO_AUTO_START, 10000, None)
            return reply.unpack()[0]
        finally:
            bus.close_sync(None)

    def position(self, s, p):
        return float(self.ctl(s, p, "position"))

    def assertOwnCommandsOnly(self, p):
        sent = {c.split()[0] for c in trace(p).commands()}
        self.assertLessEqual(sent, OWN_COMMANDS, trace(p).commands())

    def assertEndedBySession(self, s, p):
        """Through the window's WM_CLOSE, as for SIGTERM: the device closed, status 0, and the
        player gone from the bus."""
        self.assertEqual(p.wait(20), 0, p.stderr()[-3000:])
        self.assertEqual(trace(p).commands()[-1], "close BGM")
        s.wait_for(lambda: self.player(p) not in self.players(s), what="the player to go")

    # ---- what the controls show ----

    def test_playerctl_lists_it_and_reads_its_name_uri_length_and_status(self):
        # The title is the file's name as the menu shows it, whatever the name holds.
        for name in ("tone.wav", "a b & c.wav", "曲の名前.wav", "café ünï.wav", 'say "hi".wav'):
            with self.subTest(name=name):
                s = self.session(tray="none")
                # Long enough to outlast the reads below on a busy machine.
                path = self.media(name, 6)
                p = self.start(s, path)
                self.assertEqual(self.ctl(s, p, "metadata", "xesam:title"), name)
                self.assertEqual(urllib.parse.unquote(self.ctl(s, p, "metadata", "xesam:url")),
                                 "file://" + path)
                self.assertEqual(self.ctl(s, p, "metadata", "mpris:length"), "6000000")
                self.assertTrue(self.ctl(s, p, "metadata", "mpris:trackid"))
                self.assertEqual(self.ctl(s, p, "status"), "Playing")
                self.assertGreater(self.position(s, p), 0)
                self.assertEqual(p.wait(20), 0, p.stderr()[-2000:])
                self.assertNotIn(self.player(p), self.players(s))
                s.close()

    def test_the_tags_a_file_carries_are_its_title_artist_and_album(self):
        s = self.session(tray="none")
        path = os.path.join(self.dir, "track01.ogg")
        tags = 'tags="title=\\"Ça tourne\\",artist=\\"Les Ondes\\",album=Essais"'
        subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=200", "!",
                        "audioconvert", "!", "taginject", tags, "!", "vorbisenc", "!", "oggmux",
                        "!", "filesink", "location=" + path], check=True, timeout=60,
                       stdout=subprocess.DEVNULL)
        p = self.start(s, path)
        self.assertEqual([self.ctl(s, p, "metadata", key) for key in
                          ("xesam:title", "xesam:artist", "xesam:album")],
                         ["Ça tourne", "Les Ondes", "Essais"])
        self.assertEqual(p.wait(20), 0, p.stderr()[-2000:])

    def test_it_names_itself_and_offers_what_it_can_do(self):
        s = self.session(tray="none")
        p = self.start(s, self.media("tone.wav", 10))
        root = self.properties(s, p, MPRIS)
        self.assertEqual(root["Identity"], "Nalvo")
        self.assertEqual(root["DesktopEntry"], "nalvo")
        self.assertEqual((root["CanQuit"], root["CanRaise"], root["HasTrackList"]),
                         (True, False, False))
        player = self.properties(s, p, PLAYER)
        self.assertEqual(player["Rate"], 1.0)
        self.assertEqual({k: player[k] for k in ("CanPlay", "CanPause", "CanSeek", "CanGoNext",
                                                 "CanGoPrevious")},
                         {"CanPlay": True, "CanPause": True, "CanSeek": False,
                          "CanGoNext": False, "CanGoPrevious": False})
        # Repeat is the program's own: the layer offers no loop status.
        self.assertNotIn("LoopStatus", player)
        # Next and previous do nothing (playerctl does not even ask); the file plays on.
        self.call(s, p, PLAYER + ".Next")
        self.call(s, p, PLAYER + ".Previous")
        self.assertEqual(self.ctl(s, p, "status"), "Playing")
        self.assertOwnCommandsOnly(p)

    # ---- pause and play ----

    def test_play_pause_holds_the_sound_and_the_file_still_plays_to_its_end(self):
        s = self.session(tray="none")
        seconds, held = 4, 3.0
        path = self.media("tone.wav", seconds)
        rec = s.record(os.path.join(self.dir, "sink.wav"))
        recording_began = time.monotonic()
        p = self.start(s, path)
        # playerctl follows the status as the controls signal it.
        follow = s.start_program(["playerctl", "--player", self.player(p), "--follow", "status"])
        s.wait_for(lambda: "Playing" in follow.stdout(), what="the followed status")
        time.sleep(0.8)
        self.ctl(s, p, "play-pause")
        paused_at = time.monotonic() - recording_began
        s.wait_for(lambda: follow.stdout().split()[-1:] == ["Paused"], what="Paused signalled")
        self.assertEqual(self.ctl(s, p, "status"), "Paused")
        position = self.position(s, p)
        time.sleep(held)
        self.assertEqual(self.position(s, p), position, "the position stands still")
        self.assertIsNone(p.poll(), "a held play does not end")
        self.ctl(s, p, "play-pause")
        resumed_at = time.monotonic() - recording_began
        s.wait_for(lambda: follow.stdout().split()[-1:] == ["Playing"], what="Playing signalled")
        self.assertEqual(p.wait(30), 0, p.stderr()[-3000:])
        ended_at = time.monotonic() - recording_began
        rec.stop()
        # Silence while held (past the sink's buffer), sound on each side.
        self.assertTrue(rec.has_sound(0, paused_at), "sound before the pause")
        self.assertFalse(rec.has_sound(paused_at + 0.5, resumed_at - 0.2), "silence while held")
        self.assertTrue(rec.has_sound(resumed_at + 0.3, resumed_at + 0.8), "sound again")
        # The rest of the file played after the hold: the end came no sooner.
        self.assertGreater(ended_at - resumed_at, seconds - position - 0.8)
        self.assertEqual(follow.stdout().split()[:3], ["Playing", "Paused", "Playing"])
        # The program saw nothing: it sent none but its own commands and ended by itself.
        self.assertOwnCommandsOnly(p)
        self.assertEqual(trace(p).commands().count("play BGM notify"), 1)

    def test_pause_and_play_each_do_their_one_thing(self):
        s = self.session(tray="none")
        p = self.start(s, self.media("tone.wav", 20))
        for command, status in (("pause", "Paused"), ("pause", "Paused"), ("play", "Playing"),
                                ("play", "Playing"), ("pause", "Paused")):
            with self.subTest(command=command):
                self.ctl(s, p, command)
                s.wait_for(lambda: self.ctl(s, p, "status") == status, what=status)
        self.ctl(s, p, "stop")
        self.assertEndedBySession(s, p)
        self.assertOwnCommandsOnly(p)

    # ---- the session's end ----

    def test_stop_and_quit_end_it_with_0_as_sigterm_does(self):
        for how in ("stop", "quit", "stop while held"):
            with self.subTest(how=how):
                s = self.session(tray="sni")
                p = self.start(s, self.media("tone.wav", 30))
                if how == "stop while held":
                    self.ctl(s, p, "pause")
                    s.wait_for(lambda: self.ctl(s, p, "status") == "Paused", what="held")
                if how == "quit":
                    self.call(s, p, MPRIS + ".Quit")
                else:
                    self.ctl(s, p, "stop")
                self.assertEndedBySession(s, p)
                # The ending procedure ran: the icon was deleted too.
                self.assertTrue([c for c in trace(p).calls("shell32", "Shell_NotifyIconA")
                                 if c.args[0] == 2 and c.result == 1], trace(p).records[-20:])
                s.close()

    def test_two_copies_are_two_players_each_on_its_own(self):
        s = self.session(tray="none")
        first = self.start(s, self.media("first.wav", 30))
        second = self.start(s, self.media("second.wav", 4))
        self.assertLessEqual({self.player(first), self.player(second)}, set(self.players(s)))
        self.assertEqual(self.ctl(s, first, "metadata", "xesam:title"), "first.wav")
        self.assertEqual(self.ctl(s, second, "metadata", "xesam:title"), "second.wav")
        self.ctl(s, first, "pause")
        s.wait_for(lambda: self.ctl(s, first, "status") == "Paused", what="the first held")
        self.assertEqual(self.ctl(s, second, "status"), "Playing")
        # The second plays to its end while the first is held; then the first is stopped.
        self.assertEqual(second.wait(30), 0, second.stderr()[-2000:])
        s.wait_for(lambda: self.player(second) not in self.players(s), what="the second gone")
        self.assertEqual(self.ctl(s, first, "status"), "Paused")
        self.ctl(s, first, "stop")
        self.assertEndedBySession(s, first)


if __name__ == "__main__":
    script_main.main(__doc__, menu_box_test)
