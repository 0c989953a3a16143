#!/usr/bin/python3
"""program_test.py: the built program playing real generated files through GStreamer into the
private null sink of with-pulse, with no display: it plays to the end and exits 0, two copies play
side by side, and every kind of bad input gets the failure message (on standard error, as boxes
are without a display) and exit 0, never a hang.

    with-pulse tests/integration/program_test.py build/nalvo_120 [ProgramTest.test_name ...]
"""
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
sys.path.insert(0, SUPPORT)
import script_main  # noqa: E402
import trace_records  # noqa: E402
from trace_records import Call, Note  # noqa: E402

NALVO = ""  # the program under test, from the command line
FAILED = "Nalvo: 再生に失敗しました。\n対応しているファイルを指定して下さい。\n"
HANG = 30  # seconds; only catches a hang
TRAY_NONE = Note("shell32", "tray", "none (no StatusNotifierItem host, no tray selection owner)")
APP_ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "app.ico")


def sent_commands(err):
    """The MCI command strings of the program's trace, in order."""
    return [command for command, _ in trace_records.mci_commands(trace_records.read(err))]


def waits_for(p, wanted):
    """Reads the started program's standard error until a record of its trace is one wanted
    says; false when the output ends first."""
    for line in p.stderr:
        if wanted(trace_records.parse_line(line.decode("utf-8", "replace"))):
            return True
    return False


def waits_for_command(p, command):
    """Reads the started program's standard error until its trace records the MCI command."""
    return waits_for(p, lambda record: isinstance(record, Call) and
                     record.call == "mciSendStringA" and record.args[0] == command)


def gst_launch(path, *branches):
    """Writes a file from GStreamer pipelines; each branch ends in the muxer "m" (or the file)."""
    line = " ".join(b.replace("FILE", "filesink location=" + path) for b in branches)
    subprocess.run(["gst-launch-1.0", "-q", *line.split()], check=True, timeout=60,
                   stdout=subprocess.DEVNULL)
    return path


def picture_and_text_sink_plugins():
    """The plugin files that hold an element the registry calls a video or text sink."""
    out = subprocess.run(["gst-inspect-1.0", "-a"], check=True, capture_output=True, text=True,
                         timeout=120).stdout
    klass, plugins = {}, set()
    for line in out.splitlines():
        element, _, rest = line.partition(":")
        field = rest.split(None, 1)
        if len(field) == 2 and field[0] == "Klass":
            klass[element] = {k.lower() for k in field[1].split("/")}
        elif len(field) == 2 and field[0] == "Filename":
            k = klass.get(element, set())
            if "sink" in k and k & {"video", "image", "subtitle", "text"}:
                plugins.add(os.path.realpath(field[1].strip()))
    return plugins


def read_text(path):
    with open(path) as f:
        return f.read()


def mapped_files(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return {os.path.realpath(line.split(None, 5)[5].strip())
                for line in maps if len(line.split(None, 5)) == 6}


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

    def start(self, *args, env=None, program=None):
        p = subprocess.Popen([program or NALVO, *args], env=env or self.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             start_new_session=True)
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
        # The recorder's stream is connected before the program starts.
        deadline = time.monotonic() + HANG
        while (rec.poll() is None and time.monotonic() < deadline
               and not subprocess.run(["pactl", "list", "short", "source-outputs"],
                                      capture_output=True, text=True).stdout.strip()):
            time.sleep(0.05)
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
                records = trace_records.read(err)
                mci = trace_records.calls(records, "winmm")
                # The path stands between double quotes; the close comes at the end.
                self.assertIn(Call("winmm", "mciSendStringA",
                                   ('open "%s" alias BGM' % path, None, 0, None), 0), mci)
                commands = trace_records.mci_commands(records)
                self.assertIn("set BGM time format ms", [c for c, _ in commands])
                self.assertIn(("play BGM notify", 0), commands)
                self.assertEqual(mci[-1].call, "mciSendStringA")
                self.assertEqual(mci[-1].args[0], "close BGM")
                self.assertTrue(self.has_sound(rec, out), "the monitor's recording is silent")
                # The trace holds the program's calls only: the end-of-play notification the
                # layer posted is no PostMessageA of the program's. Without a display or a bus
                # the note says that no tray took the icon.
                self.assertEqual(trace_records.calls(records, call="PostMessageA"), [])
                self.assertIn(TRAY_NONE, trace_records.notes(records))

    def test_only_a_midi_file_maps_fluidsynth(self):
        # The synthesiser is a module loaded for the first MIDI file: a process that plays
        # anything else never maps FluidSynth and the libraries it brings.
        for name, data, maps in (("tone.wav", None, False), ("tune.mid", midi_bytes(), True)):
            with self.subTest(name):
                path = self.file(name, data)
                if data is None:
                    write_tone(path, 2.0)
                rec, out = self.recording()
                p = self.start(path)
                self.assertTrue(waits_for_command(p, "play BGM notify"), "ended before it played")
                loaded = {os.path.basename(f) for f in mapped_files(p.pid)}
                self.assertEqual(any(f.startswith("libfluidsynth") for f in loaded), maps, loaded)
                self.assertEqual("nalvo_120-midi.so" in loaded, maps, loaded)
                status, err = self.finish(p)
                self.assertEqual(status, 0, err)
                self.assertNotIn("Nalvo:", err)
                self.assertTrue(self.has_sound(rec, out), "the monitor's recording is silent")

    def test_without_the_midi_module_a_midi_file_gets_the_failure_message(self):
        # The program alone, without the modules that lie beside it when it is installed.
        program = self.file("nalvo_120")
        shutil.copy(NALVO, program)
        tune, tone = self.file("tune.mid", midi_bytes()), self.file("tone.wav")
        write_tone(tone, 1.0)
        status, err = self.finish(self.start(tune, program=program))
        self.assertEqual(status, 0, err)
        self.assertIn(FAILED, err)
        self.assertIn(('open "%s" alias BGM' % tune, 266),  # MCIERR_CANNOT_LOAD_DRIVER
                      trace_records.mci_commands(trace_records.read(err)))
        rec, out = self.recording()
        status, err = self.finish(self.start(tone, program=program))
        self.assertEqual(status, 0, err)
        self.assertNotIn("Nalvo:", err)
        self.assertTrue(self.has_sound(rec, out), "the monitor's recording is silent")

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

    def test_thirty_copies_started_at_once_all_play(self):
        # The sound server refuses connections while its queue of them is full; a copy asks again
        # rather than giving up. The server stands still for a moment as they start, so that the
        # queue fills as it does on a busy machine.
        server = int(os.environ["NALVO_PULSE_PID"])
        path = self.file("short.wav")
        write_tone(path, 0.5)
        env = dict(self.env)
        env.pop("PLATFORM_TRACE")
        for still in (0, 0.5):
            with self.subTest(still=still):
                self.addCleanup(os.kill, server, signal.SIGCONT)
                os.kill(server, signal.SIGSTOP)
                copies = [self.start(path, env=env) for _ in range(30)]
                time.sleep(still)
                os.kill(server, signal.SIGCONT)
                for p in copies:
                    status, err = self.finish(p)
                    self.assertEqual(status, 0, err)
                    self.assertNotIn(FAILED, err)

    def test_bad_inputs_get_the_failure_message_and_exit_0(self):
        truncated = midi_bytes()[:30]
        os.mkdir(self.file("folder.wav"))
        # The argument, and why the error channel says it can't be played.
        cases = {
            "missing": (self.file("missing.mid"), "no such file"),
            "empty path": ("", "no file named"),
            "directory": (self.file("folder.wav"), "a folder, not a media file"),
            "not media": (self.file("notes.mid", b"these are no notes\n" * 20),
                          "not a media file ("),
            "empty file": (self.file("empty.wav", b""), "an empty file, not a media file"),
            "truncated midi": (self.file("cut.mid", truncated),
                               "not a MIDI file that can be played: cut short"),
        }
        for name, (arg, why) in cases.items():
            with self.subTest(name):
                p = self.start(arg)
                status, err = self.finish(p)
                self.assertEqual(status, 0, err)
                self.assertIn(FAILED, err)
                self.assertIn("close BGM", sent_commands(err))
                self.assertIn('\nerr:winmm: open "%s": %s' % (arg, why), "\n" + err)

    def test_a_file_with_pictures_plays_its_sound_and_pictures_alone_are_no_media(self):
        # A video output is never built, nor tried: some start threads or devices as they load.
        sinks = picture_and_text_sink_plugins()
        self.assertIn(os.path.realpath(
            subprocess.run(["gst-inspect-1.0", "fakevideosink"], capture_output=True, text=True)
            .stdout.split("Filename", 1)[1].split()[0]), sinks)
        sound = "audiotestsrc num-buffers=40 ! audioconvert ! vorbisenc ! queue ! m."
        one_frame = "videotestsrc num-buffers=1 ! jpegenc ! queue ! m."
        video = "videotestsrc num-buffers=30 ! %s ! queue ! m."
        plays = {
            "theora video": gst_launch(self.file("film.ogv"), video % "theoraenc",
                                       "oggmux name=m ! FILE", sound),
            "vp8 video": gst_launch(self.file("film.webm"), video % "vp8enc",
                                    "webmmux name=m ! FILE", sound),
            "cover art": gst_launch(self.file("song.mka"), one_frame,
                                    "matroskamux name=m ! FILE", sound),
        }
        pictures = {
            "icon": APP_ICON,
            "png": gst_launch(self.file("still.png"), "videotestsrc num-buffers=1 ! pngenc ! FILE"),
            "jpeg": gst_launch(self.file("still.jpg"), "videotestsrc num-buffers=1 ! jpegenc ! FILE"),
            "cover art alone": gst_launch(self.file("cover.mkv"), one_frame,
                                          "matroskamux name=m ! FILE"),
        }
        for name, path in plays.items():
            with self.subTest(name):
                rec, out = self.recording()
                p = self.start(path)
                played = waits_for_command(p, "play BGM notify")
                self.assertTrue(played, "ended before it played")
                loaded = mapped_files(p.pid)
                self.assertEqual(loaded & sinks, set())
                self.assertTrue(any(f.endswith("/libgstvorbis.so") for f in loaded))
                status, err = self.finish(p)
                self.assertEqual(status, 0, err)
                self.assertNotIn("Nalvo:", err)
                self.assertTrue(self.has_sound(rec, out), "the monitor's recording is silent")
        for name, path in pictures.items():
            with self.subTest(name):
                # Standard error is a full pipe: the program stops at its first line, the failure
                # message, and its memory can be read then.
                read_end, write_end = os.pipe()
                os.set_blocking(write_end, False)
                filled = 0
                try:
                    while True:
                        filled += os.write(write_end, b"x" * 4096)
                except BlockingIOError:
                    pass
                os.set_blocking(write_end, True)
                env = dict(self.env)
                env.pop("PLATFORM_TRACE")
                p = subprocess.Popen([NALVO, path], env=env, stdout=subprocess.DEVNULL,
                                     stderr=write_end, start_new_session=True)
                os.close(write_end)
                self.addCleanup(lambda: p.poll() is None and os.killpg(p.pid, signal.SIGKILL))
                deadline = time.monotonic() + HANG
                while "pipe_write" not in read_text("/proc/%d/wchan" % p.pid):
                    self.assertLess(time.monotonic(), deadline, "never wrote to standard error")
                    self.assertIsNone(p.poll(), "ended before it wrote to standard error")
                    time.sleep(0.05)
                loaded = mapped_files(p.pid)
                with os.fdopen(read_end, "rb") as r:
                    err = r.read()[filled:].decode("utf-8")
                status = p.wait(HANG)
                # The open had run: GStreamer had looked into the file.
                self.assertTrue(any(f.endswith("/libgsttypefindfunctions.so") for f in loaded))
                self.assertEqual(loaded & sinks, set())
                self.assertEqual(status, 0, err)
                self.assertIn(FAILED, err)

    def test_no_sound_output_gets_the_failure_message(self):
        write_tone(self.file("tone.wav"), 1.0)
        self.file("asound.conf", b"# no devices\n")
        self.file("client.conf", b"autospawn = no\n")
        env = dict(self.env, PULSE_SERVER="unix:" + self.file("no-server"),
                   PULSE_CLIENTCONFIG=self.file("client.conf"),
                   ALSA_CONFIG_PATH=self.file("asound.conf"))
        for trace in ("1", None):
            with self.subTest(PLATFORM_TRACE=trace):
                if trace is None:
                    env.pop("PLATFORM_TRACE")
                status, err = self.finish(self.start(self.file("tone.wav"), env=env))
                self.assertEqual(status, 0, err)
                self.assertIn(FAILED, err)
                # Said whether or not the trace is on.
                self.assertIn('err:winmm: open "%s": no sound output (' % self.file("tone.wav"),
                              err)

    def test_names_the_code_page_lacks_and_a_double_quote_still_play(self):
        # ü and ß have no code in code page 932; the quote can't stand in the open command as it
        # is. Each travels as a code of the user-defined area and opens the file.
        path = self.file('Grüße "live".wav')
        write_tone(path, 0.5)
        status, err = self.finish(self.start(path))
        self.assertEqual(status, 0, err)
        self.assertNotIn("Nalvo:", err)
        # The trace shows the name as the file system has it, and the open succeeded.
        self.assertIn(('open "%s" alias BGM' % path, 0),
                      trace_records.mci_commands(trace_records.read(err)))

    def test_signals_end_it_whatever_the_device_is_doing(self):
        # A signal is noticed while the program's thread waits on the device, and the process
        # then ends with status 0 even though what it waited for has not returned.
        server = int(os.environ["NALVO_PULSE_PID"])
        tone = self.file("tone.wav")
        write_tone(tone, 20)
        opened = "open"  # the command's first word
        closed = "close"
        cases = (
            # signal, whether the server stops before the start or once it plays, the call that
            # never returns
            (signal.SIGTERM, True, False, opened),  # an open that waits for the server
            (signal.SIGINT, False, True, closed),  # a close that waits for it
            (signal.SIGHUP, True, False, opened),
        )
        for sig, stop_first, stop_playing, unanswered in cases:
            with self.subTest(signal=sig.name):
                self.addCleanup(os.kill, server, signal.SIGCONT)
                if stop_first:
                    os.kill(server, signal.SIGSTOP)
                p = self.start(tone)
                # The program's first call is made once its signals are watched for; before
                # that a signal ends it as it ends any process.
                self.assertTrue(waits_for(p, lambda record: isinstance(record, Call)))
                if stop_playing:
                    self.assertTrue(waits_for_command(p, "play BGM notify"))
                    os.kill(server, signal.SIGSTOP)
                time.sleep(0.5)  # well into the call
                p.send_signal(sig)
                status, err = self.finish(p)
                os.kill(server, signal.SIGCONT)
                self.assertEqual(status, 0, err)
                # The call that never returned has no record: a line is written as a call returns.
                self.assertNotIn(unanswered, [c.split()[0] for c in sent_commands(err)])

    def sink_inputs(self):
        """The sound server's streams: one dict of properties each, from pactl."""
        out = subprocess.run(["pactl", "list", "sink-inputs"], env=self.env, check=True,
                             capture_output=True, text=True, timeout=30).stdout
        streams = []
        for block in out.split("Sink Input #")[1:]:
            streams.append(dict(re.findall(r'^\s+([\w.-]+) = "(.*)"$', block, re.M)))
        return streams

    def test_the_stream_is_named_for_the_program_and_the_file(self):
        # The mixer lists "Nalvo — song.mid": the program, its icon and process, and the file,
        # whatever title the file's tags give and whatever the name's characters.
        tagged = self.file("tagged.ogg")
        gst_launch(tagged, "audiotestsrc num-buffers=800 ! audioconvert ! "
                   "taginject tags=title=Song,artist=Someone ! vorbisenc ! oggmux ! FILE")
        cases = {"曲 one.wav": None, "tune.mid": midi_bytes(notes=(60, 64, 67, 72) * 4),
                 "tagged.ogg": False}
        for name, data in cases.items():
            with self.subTest(name):
                path = tagged if data is False else self.file(name, data)
                if data is None:
                    write_tone(path, 4.0)
                p = self.start(path)

                def named():
                    mine = [s for s in self.sink_inputs()
                            if s.get("application.process.id") == str(p.pid)]
                    return mine if mine and mine[0].get("media.name") == name else None
                deadline = time.monotonic() + HANG
                while not named() and p.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.1)
                streams = named()
                self.assertTrue(streams, "no stream named %r: %r" % (name, self.sink_inputs()))
                self.assertEqual(len(streams), 1)
                props = streams[0]
                self.assertEqual(props["application.name"], "Nalvo")
                self.assertEqual(props["application.icon_name"], "nalvo")
                self.assertEqual(props["media.role"], "music")
                p.send_signal(signal.SIGTERM)
                self.assertEqual(self.finish(p)[0], 0)

    def test_the_sessions_end_closes_the_player_with_status_0(self):
        path = self.file("long.wav")
        write_tone(path, 20)
        p = self.start(path)
        self.assertTrue(waits_for_command(p, "play BGM notify"), "ended before it played")
        self.assertIsNone(p.poll())
        p.send_signal(signal.SIGTERM)
        status, err = self.finish(p)
        self.assertEqual(status, 0, err)
        self.assertIn("close BGM", sent_commands(err))
        self.assertIn(Call("user32", "PostQuitMessage", (0,), "void"), trace_records.read(err))


if __name__ == "__main__":
    script_main.main(__doc__)
