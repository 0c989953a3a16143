"""trace_records: the layer's trace (PLATFORM_TRACE=1) read as records, for the tests of the built
program.

Two forms of line, and nothing else of the layer's output starts with "trace:":

    trace:winmm: mciSendStringA("open \\"/m/a b.mid\\" alias BGM", NULL, 0, NULL) = 0
        a Call: library "winmm", call "mciSendStringA",
        args ('open "/m/a b.mid" alias BGM', None, 0, None), result 0
    trace:shell32: tray: XEmbed (tray selection owned by 0x400001)
        a Note: library "shell32", topic "tray", text "XEmbed (tray selection owned by 0x400001)"

Values: a quoted string becomes its text with the escapes \\", \\\\ and \\n taken back; NULL
becomes None; hex (0x...) and decimal numbers become ints; a record {name=value, ...} becomes a
dict of such values; anything else (..., void) stays as written.
"""
import re
from dataclasses import dataclass, field

_LINE = re.compile(r"^trace:([a-z0-9_]+): (.*)$")
_CALL = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)\(")
_NOTE = re.compile(r"^([a-z][a-z0-9_-]*): (.*)$")
_NUMBER = re.compile(r"^-?[0-9]+$")
_HEX = re.compile(r"^0x[0-9a-fA-F]+$")


@dataclass(frozen=True)
class Call:
    library: str
    call: str
    args: tuple
    result: object
    line: str = field(default="", compare=False)


@dataclass(frozen=True)
class Note:
    library: str
    topic: str
    text: str
    line: str = field(default="", compare=False)


def _string(text, i):
    """The quoted string that starts at text[i], and the index after it."""
    out = []
    i += 1
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            out.append({"n": "\n"}.get(nxt, nxt))
            i += 2
            continue
        if c == '"':
            return "".join(out), i + 1
        out.append(c)
        i += 1
    raise ValueError("unterminated string")


def _value(text, i, stops):
    """The value that starts at text[i], up to one of stops at the top level; and its end."""
    if text.startswith('"', i):
        value, i = _string(text, i)
        return value, i
    if text.startswith("{", i):
        record = {}
        i += 1
        while not text.startswith("}", i):
            if i >= len(text):
                raise ValueError("unterminated record")
            eq = text.index("=", i)
            name = text[i:eq]
            value, i = _value(text, eq + 1, (", ", "}"))
            record[name] = value
            if text.startswith(", ", i):
                i += 2
        return record, i + 1
    end = len(text)
    for stop in stops:
        at = text.find(stop, i)
        if at != -1:
            end = min(end, at)
    return _scalar(text[i:end]), end


def _scalar(word):
    if word == "NULL":
        return None
    if _HEX.match(word):
        return int(word, 16)
    if _NUMBER.match(word):
        return int(word)
    return word


def parse_line(line):
    """The record of one line, or None for a line that is not the trace's."""
    m = _LINE.match(line.rstrip("\n"))
    if not m:
        return None
    library, rest = m.group(1), m.group(2)
    call = _CALL.match(rest)
    if call:
        try:
            args = []
            i = call.end()
            while not rest.startswith(")", i):
                if i >= len(rest):
                    raise ValueError("unterminated arguments")
                value, i = _value(rest, i, (", ", ")"))
                args.append(value)
                if rest.startswith(", ", i):
                    i += 2
            if rest.startswith(") = ", i):
                result, _ = _value(rest, i + 4, ())
                return Call(library, call.group(1), tuple(args), result, line)
        except ValueError:
            pass
    note = _NOTE.match(rest)
    if note:
        return Note(library, note.group(1), note.group(2), line)
    raise ValueError("a trace line of neither form: %r" % line)


def read(text):
    """Every record of a program's standard error, in order. A last line without its line feed is
    one still being written (the output of a running program): it is left for a later read."""
    records = []
    for line in text[:text.rfind("\n") + 1].splitlines():
        record = parse_line(line)
        if record is not None:
            records.append(record)
    return records


def calls(records, library=None, call=None):
    """The calls, of one library and of one call where given."""
    return [r for r in records if isinstance(r, Call) and library in (None, r.library)
            and call in (None, r.call)]


def notes(records, library=None, topic=None):
    """The notes, of one library and of one topic where given."""
    return [r for r in records if isinstance(r, Note) and library in (None, r.library)
            and topic in (None, r.topic)]


def mci_commands(records):
    """The MCI command strings the program sent, with their results: (command, result) each."""
    return [(c.args[0], c.result) for c in calls(records, "winmm", "mciSendStringA")]


class Trace:
    """The records of a program's standard error, with the selections above."""

    def __init__(self, text):
        self.records = read(text)

    def calls(self, library=None, call=None):
        return calls(self.records, library, call)

    def notes(self, library=None, topic=None):
        return notes(self.records, library, topic)

    def commands(self):
        """The MCI command strings, in order."""
        return [command for command, _ in mci_commands(self.records)]
