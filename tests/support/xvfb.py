"""xvfb: the private X server of a test (the end-to-end harness's sessions, the Wine session's):
Xvfb on a display number it picks itself (-displayfd), reachable only through its socket.

    proc, display = xvfb.start(["1280x800x24"], env)   # display: ":N"

Several screens become the monitors of one Xinerama screen, the first the primary.
"""
import os
import select
import subprocess
import time


def line_before(f, deadline):
    """One line from a pipe, or None at its end or once the deadline (time.monotonic()) has
    passed."""
    data = b""
    fd = f.fileno()
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 1)
        if not chunk:
            return None
        data += chunk
    return data.decode().strip()


def start(screens, env, stderr=subprocess.DEVNULL, timeout=15, **popen):
    """Starts Xvfb with the screens ("WxHxD" each), in env, its errors into stderr, with any
    further arguments for subprocess.Popen; returns (process, display). Raises RuntimeError when
    it names no display within timeout seconds."""
    layout = ["+xinerama"] if len(screens) > 1 else []
    for number, size in enumerate(screens):
        layout += ["-screen", str(number), size]
    read_end, write_end = os.pipe()
    try:
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end)] + layout + ["-nolisten", "tcp", "-noreset"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr,
            pass_fds=(write_end,), **popen)
    finally:
        os.close(write_end)
    with os.fdopen(read_end, "rb", buffering=0) as pipe:
        number = line_before(pipe, time.monotonic() + timeout)
    if not number or not number.isdigit():
        proc.kill()
        proc.wait()
        raise RuntimeError("Xvfb named no display within %d s" % timeout)
    return proc, ":" + number
