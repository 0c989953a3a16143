"""script_main: the command line every Python test script of the built program shares.

    SCRIPT PATH [Class.test_name ...]   runs the script's tests (all of them, or those named) on
                                        PATH: the program, or the folder it was packaged into
    SCRIPT --list                       names each test of the script, Class.test_name, one a line

The build registers one CTest entry per name that --list gives, so a test method added to a
script runs with no change to the build.

    if __name__ == "__main__":
        script_main.main(__doc__)                 # PATH into this script's NALVO
        script_main.main(__doc__, menu_box_test)  # ... and into menu_box_test's as well
"""
import os
import signal
import sys
import unittest


def end_on_signals():
    """SIGTERM and SIGHUP (CTest's timeout, a closed terminal) unwind like Ctrl-C, so every
    session still ends its servers."""
    def stop(signum, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGHUP, stop)


def test_names(module):
    """Class.test_name of each test of the TestCase classes the module itself defines (not those
    it imports to borrow their helpers), in the loader's order."""
    loader = unittest.defaultTestLoader
    names = []
    for value in vars(module).values():
        if isinstance(value, type) and issubclass(value, unittest.TestCase) \
                and value.__module__ == module.__name__:
            names += ["%s.%s" % (value.__name__, name) for name in loader.getTestCaseNames(value)]
    return names


def main(doc, *also, setting="NALVO"):
    """Runs the calling script from its command line: PATH goes into the script's variable
    setting and into that of each module of also, the test names to unittest."""
    script = sys.modules["__main__"]
    if sys.argv[1:] == ["--list"]:
        print("\n".join(test_names(script)))
        return
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit(doc)
    path = os.path.abspath(sys.argv[1])
    for module in (script,) + also:
        setattr(module, setting, path)
    end_on_signals()
    unittest.main(module=script, argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
