#!/usr/bin/python3
"""trace_records_test.py: the trace reader takes each form of line the layer writes to its
record, and refuses a line of neither form rather than passing it by."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from trace_records import Call, Note, calls, mci_commands, notes, parse_line, read  # noqa: E402

CASES = [
    ('trace:winmm: mciSendStringA("open \\"/m/a \\\\b\\".mid\\" alias BGM", NULL, 0, NULL) = 0',
     Call("winmm", "mciSendStringA", ('open "/m/a \\b".mid" alias BGM', None, 0, None), 0)),
    ("trace:kernel32: GetCommandLineA() = \"nalvo_120 \\\"a b\\\"\"",
     Call("kernel32", "GetCommandLineA", (), 'nalvo_120 "a b"')),
    ('trace:user32: MessageBoxA(0x1000c, "a\\nb", "Nalvo", 0x0) = 1',
     Call("user32", "MessageBoxA", (0x1000C, "a\nb", "Nalvo", 0), 1)),
    ('trace:shell32: Shell_NotifyIconA(0x1, {cbSize=88, hWnd=0x1000c, szTip="a, b}"}) = 1',
     Call("shell32", "Shell_NotifyIconA", (1, {"cbSize": 88, "hWnd": 0x1000C, "szTip": "a, b}"}),
          1)),
    ('trace:user32: wsprintfA(0x7ffe, "%d%% %s", ...) = 12',
     Call("user32", "wsprintfA", (0x7FFE, "%d%% %s", "..."), 12)),
    ("trace:user32: PostQuitMessage(0) = void", Call("user32", "PostQuitMessage", (0,), "void")),
    ("trace:user32: GetWindowLongA(0x1000c, -6) = 0x400000",
     Call("user32", "GetWindowLongA", (0x1000C, -6), 0x400000)),
    ("trace:shell32: tray: XEmbed (tray selection owned by 0x400001)",
     Note("shell32", "tray", "XEmbed (tray selection owned by 0x400001)")),
    ("trace:shell32: tray: StatusNotifierItem (watcher :1.5)",
     Note("shell32", "tray", "StatusNotifierItem (watcher :1.5)")),
    ("Nalvo: not a trace line", None),
]


class TraceRecordsTest(unittest.TestCase):
    def test_each_form_of_line(self):
        for line, record in CASES:
            with self.subTest(line=line):
                self.assertEqual(parse_line(line), record)

    def test_a_line_of_neither_form_is_refused(self):
        for line in ("trace:user32: GetCursorPos(0x1", "trace:user32: something else"):
            with self.subTest(line=line):
                with self.assertRaises(ValueError):
                    parse_line(line)

    def test_selections(self):
        records = read("\n".join(line for line, _ in CASES))
        self.assertEqual(len(records), len(CASES) - 1)
        self.assertEqual([c.call for c in calls(records, "user32")],
                         ["MessageBoxA", "wsprintfA", "PostQuitMessage", "GetWindowLongA"])
        self.assertEqual(mci_commands(records), [('open "/m/a \\b".mid" alias BGM', 0)])
        self.assertEqual([n.text.split()[0] for n in notes(records, "shell32", "tray")],
                         ["XEmbed", "StatusNotifierItem"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
