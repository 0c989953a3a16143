#!/usr/bin/python3
"""program_test.py: the built program playing real generated files through GStreamer into the
private null sink of with-pulse, with no display: it plays to the end and exits 0, two copies play
side by side, and every kind of bad input gets the failure message (on standard error, as boxes
are without a display) and exit 0, never a hang.

    with-pulse tests/integration/program_test.py build/nalvo_120 [ProgramTest.test_name ...]
"""
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

NALVO = ""  # the program under test, from the command line
SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
FAILED = "Nalvo: 再生に失敗しました。\n対応しているファイルを指定して下さい。\n"
HANG = 30  # seconds; only catches a hang
TRAY_NONE = "trace:shell32: tray: none (no StatusNotifierItem host, no XEmbed tray)"


def write_tone(path, seconds, rate=22050):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / rate)))
                               for i in range(int(seconds * rate))))


def midi_bytes(notes=(60, 64, 67, 72), beat_ticks=96):
    """A one-track Standard MIDI File: a piano playing the notes, a beat each at 120 bpm."""
    def var(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        return bytes(out)
    track = b"\x00\xC0\x00"  # program change: piano
    for note in notes:
        track += b"\x00\x90" + bytes([note, 100]) + var(beat_ticks) + b"\x80" + bytes([note, 0])
    track += b"\x00\xFF\x2F\x00"
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, beat_ticks) +
            b"MTrk" + struct.pack(">I", len(track)) + track)


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.environ.get("NALVO_MONITOR"), "run under tests/support/with-pulse")
        self.dir = tempfile.mkdtemp(prefix="nalvo-program.")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.env = dict(os.environ, PLATFORM_TRACE="1")
        self.env.pop("DISPLAY", None)
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)

    def file(self, name, data=None):
        path = os.path.join(self.dir, name)
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        return path

    def start(self, *args, env=None):
        p = subprocess.Popen([NALVO, *args], env=env or self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(self._kill, p)
        return p

    @staticmethod
    def _kill(p):
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
        p.stderr.close()

    def finish(self, p):
        _, err = p.communicate(timeout=HANG)
        return p.returncode, err.decode("utf-8")

    def recording(self):
        out = self.file("monitor.wav")
        rec = subprocess.Popen([os.path.join(SUPPORT, "record-monitor"), out])
        self.addCleanup(lambda: rec.poll() is None and rec.kill())
        time.sleep(0.3)  # the recorder is connected before the program starts
        return rec, out

    def has_sound(self, rec, out):
        rec.terminate()
        rec.wait(10)
        return subprocess.run([os.path.join(SUPPORT, "has-sound"), out],
                              stdout=subprocess.DEVNULL).returncode == 0

    def test_a_wav_and_a_midi_file_play_to_the_end_and_exit_0(self):
        for name, data in (("tone.wav", None), ("tune.mid", midi_bytes())):
            with self.subTest(name):
                path = self.file(name, data)
                if data is None:
                    write_tone(path, 1.0)
                rec, out = self.recording()
                status, err = self.finish(self.start(path))
                self.assertEqual(status, 0, err)
                lines = [l for l in err.splitlines() if l.startswith("trace:winmm:")]
                # The path stands between double quotes; the close comes at the end.
                self.assertIn('trace:winmm: mciSendStringA("open \\"%s\\" alias BGM", NULL, 0, NULL) = 0'
                              % path, lines)
                self.assertTrue(any('"set BGM time format ms"' in l for l in lines))
                self.assertTrue(any('"play BGM notify"' in l and l.endswith(" = 0") for l in lines))
                self.assertIn('"close BGM"', lines[-1])
                self.assertTrue(self.has_sound(rec, out), "the monitor's recording is silent")
                # The trace holds the program's calls only: the end-of-play notification the
                # layer posted is no PostMessageA of the program's. Without a display or a bus
                # the note says that no tray took the icon.
                trace = [l for l in err.splitlines() if l.startswith("trace:")]
                self.assertFalse([l for l in trace if "PostMessageA(" in l])
                self.assertIn(TRAY_NONE, trace)

    def test_two_copies_play_side_by_side(self):
        a, b = self.file("a.wav"), self.file("b.wav")
        write_tone(a, 1.5)
        write_tone(b, 1.5)
        rec, out = self.recording()
        first, second = self.start(a), self.start(b)
        for p in (first, second):
            status, err = self.finish(p)
            self.assertEqual(status, 0, err)
            self.assertNotIn("Nalvo:", err)
        self.assertTrue(self.has_sound(rec, out))

    def test_bad_inputs_get_the_failure_message_and_exit_0(self):
        truncated = midi_bytes()[:30]
        os.mkdir(self.file("folder.wav"))
        cases = {
            "missing": [self.file("missing.mid")],
            "empty path": [""],
            "directory": [self.file("folder.wav")],
            "not media": [self.file("notes.mid", b"these are no notes\n" * 20)],
            "empty file": [self.file("empty.wav", b"")],
            "truncated midi": [self.file("cut.mid", truncated)],
        }
        for name, args in cases.items():
            with self.subTest(name):
                p = self.start(*args)
                status, err = self.finish(p)
                self.assertEqual(status, 0, err)
                self.assertIn(FAILED, err)
                self.assertIn('"close BGM"', err)

    def test_no_sound_output_gets_the_failure_message(self):
        write_tone(self.file("tone.wav"), 1.0)
        self.file("asound.conf", b"# no devices\n")
        self.file("client.conf", b"autospawn = no\n")
        env = dict(self.env, PULSE_SERVER="unix:" + self.file("no-server"),
                   PULSE_CLIENTCONFIG=self.file("client.conf"),
                   ALSA_CONFIG_PATH=self.file("asound.conf"))
        status, err = self.finish(self.start(self.file("tone.wav"), env=env))
        self.assertEqual(status, 0, err)
        self.assertIn(FAILED, err)

    def test_names_the_code_page_lacks_and_a_double_quote_still_play(self):
        # ü and ß have no code in code page 932; the quote can't stand in the open command as it
        # is. Each travels as a code of the user-defined area and opens the file.
        path = self.file('Grüße "live".wav')
        write_tone(path, 0.5)
        status, err = self.finish(self.start(path))
        self.assertEqual(status, 0, err)
        self.assertNotIn("Nalvo:", err)
        # The trace shows the name as the file system has it, and the open succeeded.
        self.assertIn('mciSendStringA("open \\"%s\\" alias BGM", NULL, 0, NULL) = 0'
                      % path.replace('"', '\\"'), err)

    def test_the_sessions_end_closes_the_player_with_status_0(self):
        path = self.file("long.wav")
        write_tone(path, 20)
        p = self.start(path)
        time.sleep(1.5)  # playing by now
        self.assertIsNone(p.poll())
        p.send_signal(signal.SIGTERM)
        status, err = self.finish(p)
        self.assertEqual(status, 0, err)
        self.assertIn('"close BGM"', err)
        self.assertIn("PostQuitMessage(0)", err)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: program_test.py NALVO [TEST ...]")
    NALVO = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
