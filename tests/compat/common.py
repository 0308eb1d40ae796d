"""Shared helpers for the compatibility tests: the program under test, the
clock frozen with faketime, and the rule for tools that are not installed."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

MOCKSEQS = os.environ.get("MOCKSEQS", "")

FAKETIME_LIBRARY = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
                                    + glob.glob("/usr/lib/faketime/libfaketime.so.1"))), None)

# A second whose seed makes the first step of chr1 draw 0, so that the
# position 0 of the first record is written as 1.
CLOCK_WITH_POSITION_ZERO = "2023-11-14 23:16:16"
CLOCK = "2024-01-01 00:00:00"


def require(tools=(), modules=()):
    """Skips the whole run (status 77) when a tool or module is missing,
    except in CI, where a missing tool is a failure."""
    missing = [t for t in tools if shutil.which(t) is None]
    for module in modules:
        try:
            __import__(module)
        except ImportError:
            missing.append("python3-" + module.lower())
    if FAKETIME_LIBRARY is None:
        missing.append("faketime")
    if not MOCKSEQS or not os.access(MOCKSEQS, os.X_OK):
        missing.append("MOCKSEQS (the program to test)")
    if not missing:
        return
    message = "not installed: " + ", ".join(missing)
    if os.environ.get("CI") == "true":
        print(message, file=sys.stderr)
        sys.exit(1)
    print("skipped, " + message)
    sys.exit(77)


def clock_environment(clock=CLOCK):
    env = dict(os.environ)
    env.update(TZ="UTC", LD_PRELOAD=FAKETIME_LIBRARY, FAKETIME=clock)
    return env


def mockseqs(*arguments, clock=CLOCK):
    """The program's output for these arguments, with the clock frozen."""
    run = subprocess.run([MOCKSEQS, *map(str, arguments)], env=clock_environment(clock),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    assert run.stderr == b"", run.stderr
    return run.stdout


def run(command, input=None, check=True):
    """Runs a tool; returns (standard output, standard error) as text."""
    done = subprocess.run(command, input=input, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if check and done.returncode != 0:
        raise AssertionError(f"{command} failed with {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode(), done.stderr.decode()


class WorkingDirectory(unittest.TestCase):
    """Each test runs in a fresh temporary directory."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="mockseqs-compat-")
        self.addCleanup(self.directory.cleanup)

    def path(self, name):
        return os.path.join(self.directory.name, name)

    def write(self, name, data):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path


def main():
    unittest.main(argv=[sys.argv[0]], verbosity=2)
