"""The README's shard recipes, run as printed at a small size on the engines
they name: GNU parallel on this machine and over --sshlogin to an sshd on the
loopback address, a Slurm job array on a cluster of one node, and a
Snakemake workflow. Each joined result is one unsharded run's.

usage: test_engines.py parallel|sshlogin|slurm|snakemake"""

import gzip
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from common import MOCKSEQS, give_up, readme_blocks, require, run
from engines import Daemons, program, start_slurm, start_sshd

ENGINE = sys.argv[1] if len(sys.argv) > 1 else ""
NEEDS = {
    "parallel": ["parallel", "samtools"],
    "sshlogin": ["parallel", "samtools", "rsync", "ssh", "ssh-keygen"],
    "slurm": ["sbatch", "sinfo", "samtools"],
    "snakemake": ["snakemake", "samtools", "bgzip", "tabix"],
}
DAEMONS = {"sshlogin": ["sshd"], "slurm": ["munged", "slurmctld", "slurmd"]}
if ENGINE not in NEEDS:
    sys.exit(__doc__)
require(tools=NEEDS[ENGINE])
if any(program(daemon) is None for daemon in DAEMONS.get(ENGINE, [])):
    give_up("not installed: " + ", ".join(d for d in DAEMONS[ENGINE] if program(d) is None))
if ENGINE in DAEMONS and os.geteuid() != 0:
    give_up(f"the {ENGINE} test starts its daemons as root")

BUILD = os.path.dirname(os.path.abspath(MOCKSEQS))
# The human-sized set of the recipes, and its 100 parts, at a small size.
PRINTED_SHAPE, SMALL_SHAPE = "24 125000000 30x 150", "3 100000 10x 150"
PRINTED_GENOME, SMALL_GENOME = 'GENOME = "3 1000000"', 'GENOME = "3 100000"'
DATASET = ["--genome-seed", "7", "--paired", "alignments", *SMALL_SHAPE.split()]
PARTS = 7


def shard_blocks():
    """The code blocks of the README's section on shards."""
    blocks = readme_blocks("The genome family")
    first = next(i for i, block in enumerate(blocks) if block.startswith("parallel -k "))
    last = next(i for i, block in enumerate(blocks) if block.startswith("snakemake "))
    return blocks[first:last + 1]


def the_block(starting):
    found = [block for block in shard_blocks() if block.startswith(starting)]
    assert len(found) == 1, (starting, found)
    return found[0]


def small(block, shapes=1):
    """The recipe at the tests' size: the dataset's shape and its parts."""
    assert block.count(PRINTED_SHAPE) == shapes, block
    block = block.replace(PRINTED_SHAPE, SMALL_SHAPE)
    block, parts = re.subn(r"\b100\b", str(PARTS), block)
    assert parts >= 1, block
    return block


def one_run(*arguments):
    """The unsharded output, with the program named as the recipes name it."""
    return subprocess.run(["mockseqs", *arguments], executable=MOCKSEQS, stdout=subprocess.PIPE, check=True).stdout


class Engine(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix=f"mockseqs-{ENGINE}-")
        self.addCleanup(self.directory.cleanup)
        self.work = self.directory.name
        self.env = dict(os.environ, PATH=BUILD + os.pathsep + os.environ["PATH"])
        self.env.pop("SOURCE_DATE_EPOCH", None)
        self.daemons = Daemons(self.work)
        self.addCleanup(self.daemons.stop)

    def path(self, name):
        return os.path.join(self.work, name)

    def run_block(self, block, directory=None):
        """Runs a recipe in bash as the README's reader would, and returns its
        time in seconds."""
        start = time.monotonic()
        done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", block], cwd=directory or self.work, env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 0, block + done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace"))
        return time.monotonic() - start

    def assert_one_run(self, bam, parts=(), dataset=DATASET):
        """The BAM holds the records and the header of one unsharded run, but
        for samtools' own program lines; each part is a BAM with the header."""
        sam = one_run(*dataset).decode()
        header = [line for line in sam.split("\n") if line.startswith("@")]
        ours, _ = run(["samtools", "view", bam])
        theirs, _ = run(["samtools", "view", "-"], input=sam.encode())
        self.assertGreater(ours.count("\n"), 10000)
        self.assertTrue(ours == theirs, "the records differ")
        out, _ = run(["samtools", "view", "-H", "--no-PG", bam])
        self.assertEqual([line for line in out.split("\n") if line and not line.startswith("@PG\tID:samtools")], header)
        for part in parts:
            out, _ = run(["samtools", "view", "-H", "--no-PG", part])
            self.assertIn(header[1], out.split("\n"), part)


class TheEngine(Engine):
    @unittest.skipUnless(ENGINE == "parallel", "once, with the first engine")
    def test_every_shard_recipe_is_run(self):
        # The first by the recipes' test, the others here.
        run_here = ("parallel -k ", "# the options of one dataset", "# eight parts at a time", "#!/bin/bash",
                    "sbatch --wait ", 'OPTIONS = "', "snakemake ")
        for block in shard_blocks():
            self.assertTrue(block.startswith(run_here), block)
        self.assertEqual(len(shard_blocks()), len(run_here))

    def test_its_recipe_runs_as_printed(self):
        getattr(self, "check_" + ENGINE)()

    def check_parallel(self):
        took = self.run_block(small(the_block("# the options of one dataset")))
        self.assert_one_run(self.path("whole.bam"), [self.path(f"part{i}.bam") for i in range(1, PARTS + 1)])
        print(f"GNU parallel: {PARTS} parts in {took:.2f} s")

    def check_sshlogin(self):
        env, remote = start_sshd(self.daemons, self.work, BUILD)
        self.env.update(env)
        local = self.path("local")
        os.mkdir(local)
        took = self.run_block(small(the_block("# eight parts at a time")), local)
        self.assert_one_run(os.path.join(local, "whole.bam"), [os.path.join(local, f"part{i}.bam") for i in range(1, PARTS + 1)])
        # The parts were made on the hosts, fetched with rsync and removed there.
        self.assertEqual([name for name in os.listdir(remote) if name.endswith(".bam")], [])
        self.assertIn("Accepted publickey", self.daemons.log("sshd"))
        print(f"GNU parallel over ssh: {PARTS} parts in {took:.2f} s")

    def check_slurm(self):
        self.env.update(start_slurm(self.daemons, self.work))
        with open(self.path("parts.sh"), "w") as f:
            f.write(small(the_block("#!/bin/bash")))
        try:
            took = self.run_block(small(the_block("sbatch --wait "), shapes=0))
        except AssertionError as failed:
            # What the tasks said, and the node.
            logs = [name for name in sorted(os.listdir(self.work)) if name.startswith("slurm-")]
            said = "".join(f"{name}:\n{open(self.path(name), errors='replace').read()[-2000:]}" for name in logs)
            raise AssertionError(f"{failed}\n{said}") from None
        self.assert_one_run(self.path("whole.bam"), [self.path(f"part{i}.bam") for i in range(1, PARTS + 1)])
        logs = sorted(name for name in os.listdir(self.work) if name.startswith("slurm-") and name.endswith(".out"))
        self.assertEqual(len(logs), PARTS)
        print(f"Slurm: {PARTS} tasks in {took:.2f} s")

    def check_snakemake(self):
        snakefile = the_block('OPTIONS = "')
        self.assertEqual(snakefile.count(PRINTED_GENOME), 1)
        with open(self.path("Snakefile"), "w") as f:
            f.write(snakefile.replace(PRINTED_GENOME, SMALL_GENOME))
        took = self.run_block(the_block("snakemake "))
        options, genome = ["--genome-seed", "7"], SMALL_GENOME.split('"')[1].split()

        def read(name):
            with (gzip.open if name.endswith(".gz") else open)(self.path(name), "rb") as f:
                return f.read()
        self.assertTrue(read("genome.fa") == one_run(*options, "reference", *genome))
        self.assertTrue(read("truth.vcf.gz") == one_run(*options, "variants", *genome, "1"))
        for mate in (1, 2):
            self.assertTrue(read(f"R{mate}.fq.gz") == one_run(*options, "--mate", str(mate), "reads", *genome, "30x", "150"))
        for index in ("genome.fa.fai", "truth.vcf.gz.tbi", "true.bam.bai"):
            self.assertTrue(os.path.exists(self.path(index)), index)
        self.assert_one_run(self.path("true.bam"), dataset=[*options, "--paired", "alignments", *genome, "30x", "150"])
        # The parts are the workflow's own, removed once joined.
        self.assertEqual([name for name in os.listdir(self.work) if name.startswith("part")], [])
        print(f"Snakemake: the workflow in {took:.2f} s")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
