"""The README's recipes, run exactly as printed, and what they make."""

import gzip
import os
import re
import subprocess

from common import WorkingDirectory, clock_environment, main, require, run, MOCKSEQS

require(tools=["bcftools", "bgzip", "tabix", "samtools"])

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def recipes():
    """The code blocks (indented by four spaces) of the README's Recipes section."""
    with open(README) as f:
        text = f.read()
    section = re.search(r"^## Recipes\n(.*?)^## ", text, re.S | re.M).group(1)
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


class Recipes(WorkingDirectory):
    def test_every_recipe_runs_as_printed(self):
        blocks = recipes()
        self.assertEqual(len(blocks), 4, blocks)
        env = clock_environment()
        env["PATH"] = os.path.dirname(os.path.abspath(MOCKSEQS)) + os.pathsep + env["PATH"]
        for block in blocks:
            done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", block], cwd=self.directory.name, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertEqual(done.returncode, 0, block + done.stderr.decode())

        vcf = self.path("variants.vcf.gz")
        self.assertTrue(os.path.exists(vcf + ".tbi"))
        for c in (1, 2, 3):
            out, _ = run(["tabix", vcf, f"chr{c}"])
            self.assertEqual(len(out.strip().split("\n")), 10000)

        bcf = self.path("variants.bcf")
        self.assertTrue(os.path.exists(bcf + ".csi"))
        out, _ = run(["bcftools", "query", "-r", "chr2", "-f", "%POS[\t%GT %AD %DP]\n", bcf])
        rows = out.strip().split("\n")
        self.assertEqual(len(rows), 10000)
        for row in rows[:100]:
            for sample in row.split("\t")[1:]:
                gt, ad, dp = sample.split(" ")
                a, b = map(int, ad.split(","))
                self.assertIn(gt, ("0|1", "1|0"))
                self.assertEqual(int(dp), a + b)

        bam = self.path("reads.bam")
        self.assertTrue(os.path.exists(bam + ".bai"))
        out, _ = run(["samtools", "view", "-c", bam, "chr3"])
        self.assertEqual(int(out), 10000)

        with gzip.open(self.path("reads.fastq.gz"), "rt") as f:
            lines = f.read().split("\n")
        self.assertEqual(len(lines), 4 * 100000 + 1)
        self.assertEqual(lines[0], "@mockseqs0")


class KnownLimits(WorkingDirectory):
    def test_zero_length_records_are_refused_by_faidx_and_fqidx(self):
        for fmt, command in (("fasta", "faidx"), ("fastq", "fqidx")):
            path = self.write("empty." + fmt, subprocess.run([MOCKSEQS, fmt, "2", "0"], stdout=subprocess.PIPE,
                                                              check=True).stdout)
            done = subprocess.run(["samtools", command, path], capture_output=True)
            self.assertNotEqual(done.returncode, 0, command)
            self.assertIn(b"Could not build fai index", done.stderr)


if __name__ == "__main__":
    main()
