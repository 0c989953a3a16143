"""sound.py: the test sound files, and a live recorder of what the private sound server plays (its
null sink's monitor), which tells how long sound has come out so far."""

import array
import math
import struct
import subprocess
import threading
import wave

from wine_session import stop_process

RATE = 44100
BLOCK_SECONDS = 0.05
# Far above a null sink's digital silence, far below the test tone's level (about 0.25).
SOUND_RMS = 0.01


def write_tone(path, seconds, frequency=440.0, amplitude=0.35):
    """A mono 16-bit PCM WAV of a sine tone."""
    frames = int(RATE * seconds)
    peak = amplitude * 32767
    samples = array.array("h", (int(peak * math.sin(2 * math.pi * frequency * i / RATE))
                                for i in range(frames)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())
    return path


def write_mp3(path, seconds):
    """An MP3 of a sine tone, encoded by GStreamer's LAME element."""
    subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=%d" % (seconds * 43),
                    "samplesperbuffer=1024", "!", "audio/x-raw,rate=%d" % RATE, "!",
                    "lamemp3enc", "!", "filesink", "location=" + path], check=True, timeout=60,
                   stdout=subprocess.DEVNULL)
    return path


def write_unplayable(path):
    """A file named like a sound file that holds no sound: a RIFF header with no wave inside."""
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 16) + b"JUNK" + b"not a sound file" * 4)
    return path


class MonitorRecorder:
    """Records the sink's monitor from start() to stop(); sound_seconds() is the time so far in
    which the level was above SOUND_RMS. Reads live, so a test can wait for sound to add up."""

    def __init__(self, env):
        self.env = env
        self.process = None
        self.thread = None
        self.lock = threading.Lock()
        self.blocks = []

    def start(self):
        monitor = self.env.get("NALVO_MONITOR")
        if not monitor or not self.env.get("PULSE_SERVER"):
            raise RuntimeError("run under tests/support/with-pulse (no NALVO_MONITOR)")
        # A short latency: with the default, the server hands a monitor's data over in large
        # pieces and a recording can miss whole plays.
        self.process = subprocess.Popen(
            ["parec", "--device=" + monitor, "--format=s16le", "--rate=%d" % RATE,
             "--channels=1", "--latency-msec=20", "--raw"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        return self

    def _read(self):
        size = int(RATE * BLOCK_SECONDS) * 2
        pending = b""
        while True:
            chunk = self.process.stdout.read(size)
            if not chunk:
                break
            pending += chunk
            while len(pending) >= size:
                block, pending = pending[:size], pending[size:]
                samples = array.array("h")
                samples.frombytes(block)
                rms = math.sqrt(sum(s * s for s in samples) / len(samples)) / 32768
                with self.lock:
                    self.blocks.append(rms)

    def sound_seconds(self):
        with self.lock:
            return sum(1 for rms in self.blocks if rms > SOUND_RMS) * BLOCK_SECONDS

    def envelope(self):
        """One character per block, for a failure message: '#' sound, '.' silence."""
        with self.lock:
            return "".join("#" if rms > SOUND_RMS else "." for rms in self.blocks)

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            stop_process(self.process)
        if self.thread is not None:
            self.thread.join(timeout=10)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False
