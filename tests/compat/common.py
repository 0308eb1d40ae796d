"""Shared helpers for the compatibility tests: the program under test, seeded
so that VCF and SAM are reproducible, and the rule for tools that are not
installed."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

MOCKSEQS = os.environ.get("MOCKSEQS", "")
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")

# A seed whose first step on chr1 is 0, so that the position 0 of the first
# record is written as 1.
SEED_WITH_POSITION_ZERO = 1700003776
SEED = 1704067200


def require(tools=(), modules=()):
    """Skips the whole run (status 77) when a tool or module is missing,
    except in CI, where a missing tool is a failure."""
    missing = [t for t in tools if shutil.which(t) is None]
    for module in modules:
        try:
            __import__(module)
        except ImportError:
            missing.append("python3-" + module.lower())
    if not MOCKSEQS or not os.access(MOCKSEQS, os.X_OK):
        missing.append("MOCKSEQS (the program to test)")
    if missing:
        give_up("not installed: " + ", ".join(missing))


def give_up(message):
    """Skips the whole run (status 77) with the message, but in CI, where it
    is a failure."""
    if os.environ.get("CI") == "true":
        print(message, file=sys.stderr)
        sys.exit(1)
    print("skipped, " + message)
    sys.exit(77)


def readme_blocks(heading):
    """The code blocks (indented by four spaces) of one section of the README."""
    with open(README) as f:
        text = f.read()
    section = re.search(r"^## " + heading + r"\n(.*?)^## ", text, re.S | re.M).group(1)
    blocks, block = [], []
    for line in section.split("\n") + [""]:
        if line.startswith("    "):
            block.append(line[4:])
        elif line.strip() == "" and block and not block[-1] == "":
            block.append("")
        elif block:
            blocks.append("\n".join(block).strip() + "\n")
            block = []
    if block:
        blocks.append("\n".join(block).strip() + "\n")
    return blocks


def mockseqs(*arguments, seed=SEED):
    """The program's output for these arguments with this seed."""
    run = subprocess.run([MOCKSEQS, "--seed", str(seed), *map(str, arguments)],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    assert run.stderr == b"", run.stderr
    return run.stdout


def program(*arguments):
    """The program's output for these arguments as they stand, no seed added."""
    done = subprocess.run([MOCKSEQS, *map(str, arguments)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    assert done.stderr == b"", done.stderr
    return done.stdout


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


def call_and_score(test, reference, bam, truth, bars, least):
    """Calls variants from the indexed BAM with bcftools mpileup, call and
    norm against the reference, and checks each kind's recall and precision
    against the truth (an indexed VCF.gz): bars is (kind, recall, precision)
    for "snps" and "indels", least the fewest found of each."""
    work = os.path.dirname(bam)
    calls, normalized = os.path.join(work, "calls.vcf.gz"), os.path.join(work, "normalized.vcf.gz")
    pileup = subprocess.Popen(["bcftools", "mpileup", "-f", reference, bam], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    run(["bcftools", "call", "-mv", "-Oz", "-o", calls], input=pileup.stdout.read())
    pileup.stdout.close()
    pileup.wait()
    run(["bcftools", "norm", "-f", reference, "-Oz", "-o", normalized, calls])
    run(["bcftools", "index", "-t", normalized])
    for kind, recall, precision in bars:
        out = os.path.join(work, kind)
        run(["bcftools", "isec", "-c", "none", "-i", f"TYPE=\"{kind[:-1]}\"", "-i", f"TYPE=\"{kind[:-1]}\"", "-p", out,
             truth, normalized])
        counts = []
        for part in ("0000", "0001", "0002"):
            with open(os.path.join(out, part + ".vcf")) as f:
                counts.append(sum(1 for line in f if not line.startswith("#")))
        missed, wrong, found = counts
        test.assertGreater(found, least, kind)
        test.assertGreaterEqual(found / (found + missed), recall, (kind, counts))
        test.assertGreaterEqual(found / (found + wrong), precision, (kind, counts))


def main():
    unittest.main(argv=[sys.argv[0]], verbosity=2)
