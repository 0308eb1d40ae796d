"""Alignments at their true place, checked the way users will: samtools
calmd finds no NM or MD to change, Picard validates them against the
reference, CRAM holds them, samtools sort keeps their order, samtools fastq
gives back the reads, bwa places the reads where they are, and bcftools calls
the truth VCF's variants from them."""

import os
import subprocess
import tempfile

from common import WorkingDirectory, call_and_score, main, program, require, run

require(tools=["samtools", "bcftools", "bgzip", "tabix", "bwa", "PicardCommandLine"])

COMPLEMENT = str.maketrans("ACGT", "TGCA")


def records(sam_text):
    """The records, with their tags as a set (CRAM writes them in its own order)."""
    out = []
    for line in sam_text.split("\n"):
        if line and not line.startswith("@"):
            fields = line.split("\t")
            out.append((tuple(fields[:11]), frozenset(fields[11:])))
    return out


SHAPES = [
    ("single, no errors", ["--error-rate", 0]),
    ("single, errors", ["--error-rate", "0.01"]),
    ("pairs, no errors", ["--paired", "--error-rate", 0]),
    ("pairs, errors", ["--paired", "--error-rate", "0.01"]),
    ("pairs from long fragments", ["--paired", "--error-rate", "0.01", "--insert-size", 20000, "--insert-sd", 5000]),
]
GENOME = ["--indel-fraction", "0.3", "--variant-rate", "0.005"]


class AgainstTheReference(WorkingDirectory):
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.TemporaryDirectory(prefix="mockseqs-alignments-")
        cls.reference = os.path.join(cls.shared.name, "genome.fa")
        with open(cls.reference, "wb") as f:
            f.write(program(*GENOME, "reference", 3, 200000))
        run(["samtools", "faidx", cls.reference])
        run(["samtools", "dict", "-o", cls.reference[:-3] + ".dict", cls.reference])
        cls.sam = {}
        for name, options in SHAPES:
            cls.sam[name] = program(*GENOME, *options, "alignments", 3, 200000, 10000, 150).decode()

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    def test_calmd_finds_no_nm_or_md_to_change(self):
        for name, sam in self.sam.items():
            out, _ = run(["samtools", "calmd", "-", self.reference], input=sam.encode())
            self.assertEqual(records(out), records(sam), name)
            cigars = "".join(fields[5] for fields, _ in records(sam))
            for operation in "MIDS":
                self.assertIn(operation, cigars, name)

    def test_picard_validates_them_against_the_reference(self):
        for name, sam in self.sam.items():
            path = self.write("a.sam", sam.encode())
            done = subprocess.run(["PicardCommandLine", "ValidateSamFile", f"I={path}", f"R={self.reference}",
                                   "MODE=SUMMARY"], capture_output=True)
            self.assertEqual(done.returncode, 0, name + done.stdout.decode() + done.stderr.decode()[-2000:])
            self.assertIn(b"No errors found", done.stdout + done.stderr, name)

    def test_cram_holds_them_and_samtools_sort_keeps_their_order(self):
        for name, sam in self.sam.items():
            path = self.write("a.sam", sam.encode())
            run(["samtools", "view", "-C", "-T", self.reference, "-o", self.path("a.cram"), path])
            out, _ = run(["samtools", "view", "-T", self.reference, self.path("a.cram")])
            self.assertEqual(records(out), records(sam), name)
            run(["samtools", "sort", "-o", self.path("sorted.sam"), path])
            with open(self.path("sorted.sam")) as f:
                self.assertEqual(records(f.read()), records(sam), name)

    def test_samtools_fastq_gives_back_the_reads(self):
        for options in (["--error-rate", "0.01"], ["--paired", "--sample", 0]):
            sam = program(*GENOME, *options, "alignments", 3, 200000, 5000, 150)
            out, _ = run(["samtools", "fastq", "-n", "-"], input=sam)
            given = program(*GENOME, *options, "reads", 3, 200000, 5000, 150).decode().split("\n")
            back = out.split("\n")
            def quads(lines):
                return sorted(tuple(lines[i:i + 4]) for i in range(0, len(lines) - 3, 4))
            self.assertEqual(quads(back), quads(given), options)


class ShardsWithTheirHeader(WorkingDirectory):
    def test_each_part_is_a_sam_file_and_samtools_joins_them_into_one_run(self):
        shape = ["--paired", "alignments", 3, 1000000, 100000, 150]
        whole = program(*shape)
        parts = [self.path(f"part{i}.bam") for i in range(1, 8)]
        for i, part in enumerate(parts, 1):
            sam = program("--shard-header", "--shard", f"{i}/7", *shape)
            run(["samtools", "view", "-b", "-o", part, "-"], input=sam)
            if i == 4:
                # A part alone, sorted and validated: the pairs that reach
                # into the parts on either side have their other mate there.
                run(["samtools", "sort", "-o", self.path("sorted.bam"), part])
                done = subprocess.run(["PicardCommandLine", "ValidateSamFile", f"I={self.path('sorted.bam')}", "MODE=SUMMARY",
                                       "IGNORE=MISSING_TAG_NM", "IGNORE=MATE_NOT_FOUND"], capture_output=True)
                self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode()[-2000:])
        self.write("whole.sam", whole)
        expected, _ = run(["samtools", "view", "-h", "--no-PG", self.path("whole.sam")])
        for join in (["cat"], ["merge", "-f", "-c", "-p"]):
            run(["samtools", *join, "-o", self.path("joined.bam"), *parts])
            out, _ = run(["samtools", "view", "-h", "--no-PG", self.path("joined.bam")])
            lines = [line for line in out.split("\n") if not line.startswith("@PG\tID:samtools")]
            self.assertTrue(lines == expected.split("\n"), join)
            self.assertEqual(sum(1 for line in lines if line and line[0] != "@"), 200000)


class Callers(WorkingDirectory):
    def test_bcftools_calls_the_truth_and_bwa_agrees_on_place(self):
        options = ["--indel-fraction", "0.3"]
        reference = self.write("genome.fa", program(*options, "reference", 3, 1000000))
        run(["samtools", "faidx", reference])
        with open(self.path("truth.vcf.gz"), "wb") as f:
            f.write(subprocess.run(["bgzip", "-c"], input=program(*options, "variants", 3, 1000000, 1),
                                   stdout=subprocess.PIPE, check=True).stdout)
        run(["tabix", "-p", "vcf", self.path("truth.vcf.gz")])
        # 30x of sample 1 in pairs of 150.
        sam = program(*options, "--paired", "alignments", 3, 1000000, 300000, 150)
        run(["samtools", "view", "-b", "-o", self.path("true.bam"), "-"], input=sam)
        run(["samtools", "index", self.path("true.bam")])
        call_and_score(self, reference, self.path("true.bam"), self.path("truth.vcf.gz"),
                       (("snps", 0.97, 0.99), ("indels", 0.85, 0.90)), 50)

        # bwa mem's alignment of the same reads, as `reads` writes them, agrees
        # on place with the truth.
        for mate in (1, 2):
            self.write(f"R{mate}.fq", program(*options, "--mate", mate, "reads", 3, 1000000, 50000, 150))
        run(["bwa", "index", reference])
        out, _ = run(["bwa", "mem", "-t", "2", reference, self.path("R1.fq"), self.path("R2.fq")])
        truth = {}
        for line in program(*options, "--paired", "alignments", 3, 1000000, 50000, 150).decode().split("\n"):
            if line and not line.startswith("@"):
                f = line.split("\t")
                truth[(f[0], int(f[1]) & 0xC0)] = (f[2], int(f[3]))
        agree = total = 0
        for line in out.split("\n"):
            if not line or line.startswith("@"):
                continue
            f = line.split("\t")
            flag = int(f[1])
            if flag & 0x900:
                continue
            total += 1
            chromosome, position = truth[(f[0], flag & 0xC0)]
            agree += f[2] == chromosome and abs(int(f[3]) - position) <= 5
        self.assertEqual(total, 100000)
        self.assertGreaterEqual(agree / total, 0.99)


if __name__ == "__main__":
    main()
