"""The README's recipes and reproducible-data examples, run exactly as
printed, and what they make."""

import gzip
import os
import subprocess

from common import WorkingDirectory, main, readme_blocks as recipes, require, run, MOCKSEQS

require(tools=["bcftools", "bgzip", "tabix", "samtools", "parallel", "PicardCommandLine", "bwa", "cutadapt"])


class Recipes(WorkingDirectory):
    def run_blocks(self, heading, count, quiet, commands_only=False):
        blocks = recipes(heading)
        if commands_only:
            # The section's other blocks show what the program writes.
            blocks = [block for block in blocks if block.startswith(("mockseqs ", "parallel "))]
        self.assertEqual(len(blocks), count, blocks)
        env = dict(os.environ)
        env.pop("SOURCE_DATE_EPOCH", None)
        env["PATH"] = os.path.dirname(os.path.abspath(MOCKSEQS)) + os.pathsep + env["PATH"]
        for block in blocks:
            done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", block], cwd=self.directory.name, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertEqual(done.returncode, 0, block + done.stderr.decode())
            if quiet:
                self.assertEqual(done.stderr, b"", block)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_reproducible_data_runs_as_printed(self):
        self.run_blocks("Reproducible data", 3, quiet=True)
        seeded = subprocess.run([MOCKSEQS, "--seed", "1700000000", "sam", "2", "500", "100"], stdout=subprocess.PIPE,
                                check=True).stdout
        self.assertEqual(self.read("fixture.sam"), seeded)
        self.assertTrue(self.read("fixture.vcf").startswith(b"##fileformat=VCFv4.3\n"))

        # Every read of the imported pair set is paired, and the names of each pair match.
        out, _ = run(["samtools", "flagstat", self.path("pairs.bam")])
        self.assertIn("20000 + 0 paired in sequencing", out)
        self.assertIn("10000 + 0 read1", out)
        self.assertIn("10000 + 0 read2", out)
        out, _ = run(["samtools", "view", self.path("pairs.bam")])
        records = [line.split("\t")[:2] for line in out.strip().split("\n")]
        self.assertEqual(len(records), 20000)
        for first, second in zip(records[0::2], records[1::2]):
            self.assertEqual((first[1], second[1]), ("77", "141"))
            self.assertEqual(first[0], second[0])
        self.assertNotEqual(self.read("R1.fq").split(b"\n")[1], self.read("R2.fq").split(b"\n")[1])

        # The shards differ, and their names are unique across all of them.
        names = self.read("reads.fq").split(b"\n")[0::4][:-1]
        self.assertEqual(len(names), 4 * 25000)
        self.assertEqual(len(set(names)), len(names))
        self.assertEqual(len({self.read(f"shard{i}.fq").split(b"\n")[1] for i in range(1, 5)}), 4)

    def test_every_recipe_runs_as_printed(self):
        # bcftools reports the header line it drops.
        self.run_blocks("Recipes", 6, quiet=False)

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

        out, _ = run(["bcftools", "view", "-H", self.path("sorted.bcf")])
        self.assertEqual(out.count("\n"), 30000)

        out, _ = run(["samtools", "view", "-c", self.path("by-name.bam")])
        self.assertEqual(int(out), 30000)

        bam = self.path("reads.bam")
        self.assertTrue(os.path.exists(bam + ".bai"))
        out, _ = run(["samtools", "view", "-c", bam, "chr3"])
        self.assertEqual(int(out), 10000)

        with gzip.open(self.path("reads.fastq.gz"), "rt") as f:
            lines = f.read().split("\n")
        self.assertEqual(len(lines), 4 * 100000 + 1)
        self.assertEqual(lines[0], "@mockseqs0")


    def test_the_genome_familys_recipe_runs_as_printed(self):
        # bcftools norm reports the lines it has seen.
        self.run_blocks("The genome family", 5, quiet=False, commands_only=True)
        # The preprocessing test marks about the duplicates the truth has.
        marked, _ = run(["samtools", "view", "-c", "-f", "0x400", self.path("marked.bam")])
        truth, _ = run(["samtools", "view", "-c", "-f", "0x400", self.path("truth.sam")])
        self.assertAlmostEqual(int(marked) / int(truth), 1, delta=0.05)
        fai = self.read("genome.fa.fai").decode().strip().split("\n")
        self.assertEqual([line.split("\t")[:2] for line in fai], [[f"chr{c}", "1000000"] for c in (1, 2, 3)])
        self.assertIn(b"@SQ\tSN:chr2\tLN:1000000", self.read("genome.dict"))
        self.assertTrue(os.path.exists(self.path("truth.vcf.gz.tbi")))
        out, _ = run(["bcftools", "query", "-l", self.path("truth.bcf")])
        self.assertEqual(out.split(), ["sample1", "sample2", "sample3", "sample4"])
        records, _ = run(["bcftools", "view", "-H", self.path("truth.vcf.gz")])
        normalized, _ = run(["bcftools", "view", "-H", self.path("truth.bcf")])
        self.assertGreater(records.count("\n"), 500)
        self.assertEqual(records, normalized)

        # Shards made side by side are the whole.
        whole = subprocess.run([MOCKSEQS, "--genome-seed", "7", "--paired", "alignments", "3", "1000000", "100000", "150"],
                               stdout=subprocess.PIPE, check=True).stdout
        # The program line names the program as it was run.
        def without_program_line(sam):
            return [line for line in sam.split(b"\n") if not line.startswith(b"@PG")]
        self.assertEqual(without_program_line(self.read("whole.sam")), without_program_line(whole))

        # The reads' recipes: pairs aligned and indexed, and a 30x set.
        self.assertTrue(os.path.exists(self.path("aligned.bam.bai")))
        out, _ = run(["samtools", "view", "-c", "-f", "2", self.path("aligned.bam")])
        self.assertGreater(int(out), 0.99 * 200000)
        # R1 and R2 of one run, compressed, are the two --mate runs.
        for mate in (1, 2):
            with gzip.open(self.path(f"sample1_R{mate}.fq.gz"), "rb") as f:
                reads = f.read()
            self.assertEqual(reads.count(b"\n"), 4 * 300000)
            self.assertTrue(reads == subprocess.run([MOCKSEQS, "--genome-seed", "7", "--mate", str(mate), "reads", "3",
                                                     "1000000", "30x", "150"], stdout=subprocess.PIPE, check=True).stdout)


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
