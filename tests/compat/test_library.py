"""What a real library and instrument add to reads, checked by the tools of a
pipeline's first half: adapters trimmed by cutadapt and found by fastp,
duplicates marked by Picard and samtools, N calls seen by FastQC, binned
qualities and indel errors scored against the truth, and alignments that
samtools calmd, Picard ValidateSamFile and CRAM take as they are."""

import math
import os
import subprocess
import tempfile
import zipfile
from collections import Counter, defaultdict

from common import WorkingDirectory, main, program, require, run

require(tools=["samtools", "bwa", "cutadapt", "fastp", "fastqc", "PicardCommandLine"], modules=["pysam"])

import pysam  # noqa: E402

ADAPTER_1 = "AGATCGGAAGAGCACACGTCTGAACTCCAGTCA"
ADAPTER_2 = "AGATCGGAAGAGCGTCGTGTAGGGAAAGAGTGT"
COMPLEMENT = str.maketrans("ACGTN", "TGCAN")
EVERY_OPTION = ["--adapters", "truseq", "--duplicates", "0.2", "--n-rate", "0.01", "--quality-bins", "8",
                "--indel-error-rate", "0.001"]
GENOME = ["--genome-seed", "5", "--variant-rate", "0.005", "--indel-fraction", "0.3"]


def records(sam):
    return [line.split("\t") for line in sam.split("\n") if line and not line.startswith("@")]


def fastq(data):
    lines = data.decode().split("\n")
    return [(lines[i][1:], lines[i + 1], lines[i + 3]) for i in range(0, len(lines) - 3, 4)]


def normal_below(x, mean, sd):
    return 0.5 * (1 + math.erf((x - mean) / (sd * math.sqrt(2))))


class Library(WorkingDirectory):
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.TemporaryDirectory(prefix="mockseqs-library-")
        cls.reference = os.path.join(cls.shared.name, "genome.fa")
        with open(cls.reference, "wb") as f:
            f.write(program(*GENOME, "reference", 2, 1000000))
        run(["samtools", "faidx", cls.reference])
        run(["samtools", "dict", "-o", cls.reference[:-3] + ".dict", cls.reference])

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    def reads(self, *options, count=20000, length=150):
        return program(*GENOME, *options, "reads", 2, 1000000, count, length)

    def alignments(self, *options, count=20000, length=150):
        return program(*GENOME, *options, "alignments", 2, 1000000, count, length)

    def assert_valid_alignments(self, sam, reference):
        out, _ = run(["samtools", "calmd", "-", reference], input=sam)
        self.assertEqual(records(out), records(sam.decode()))
        path = self.write("a.sam", sam)
        done = subprocess.run(["PicardCommandLine", "ValidateSamFile", f"I={path}", f"R={reference}", "MODE=SUMMARY"],
                              capture_output=True)
        self.assertIn(b"No errors found", done.stdout + done.stderr)
        run(["samtools", "view", "-C", "-T", reference, "-o", self.path("a.cram"), path])
        out, _ = run(["samtools", "view", "-T", reference, self.path("a.cram")])
        self.assertEqual(sorted(map(tuple, (r[:11] for r in records(out)))),
                         sorted(map(tuple, (r[:11] for r in records(sam.decode())))))

    def test_reads_run_into_the_adapter_as_the_fragment_lengths_say(self):
        options = ["--adapters", "truseq", "--paired", "--insert-size", 200, "--insert-sd", 60]
        sam = records(self.alignments(*options).decode())
        fragment = {r[0]: abs(int(r[8])) for r in sam}
        clipped = sum(1 for r in sam if "S" in r[5] and int(r[1]) & 0x40) / (len(sam) / 2)
        self.assertAlmostEqual(clipped, normal_below(150, 200, 60), delta=0.02)
        # From the reference itself and without errors, a read is its
        # fragment's letters, then the adapter, then G.
        fa = pysam.FastaFile(self.reference)
        exact = ["--sample", 0, "--error-rate", 0]
        sam_exact = records(self.alignments(*options, *exact, count=2000).decode())
        read_of = {}
        for n, letters, _ in fastq(self.reads(*options, *exact, count=2000)):
            read_of.setdefault(n, letters)  # mate 1 comes first
        short = 0
        for r in sam_exact:
            if not int(r[1]) & 0x40 or int(r[8]) == 0:
                continue
            tlen = abs(int(r[8]))
            start = min(int(r[3]), int(r[7])) - 1
            letters = fa.fetch(r[2], start, start + tlen)
            if int(r[1]) & 0x10:
                letters = letters.translate(COMPLEMENT)[::-1]
            expected = (letters + ADAPTER_1 + "G" * 150)[:150]
            self.assertEqual(read_of[r[0]], expected, r[0])
            short += tlen < 150
        self.assertGreater(short, 200)

    def test_cutadapt_trims_reads_to_their_fragment_and_fastp_finds_the_adapters(self):
        options = ["--adapters", "truseq", "--insert-size", 200, "--insert-sd", 60]
        for mate in (1, 2):
            self.write(f"R{mate}.fq", self.reads(*options, "--mate", mate))
        fragment = {r[0]: abs(int(r[8])) for r in records(self.alignments(*options, "--paired").decode())}
        run(["cutadapt", "-j", "2", "-a", ADAPTER_1, "-A", ADAPTER_2, "-o", self.path("T1.fq"), "-p",
             self.path("T2.fq"), self.path("R1.fq"), self.path("R2.fq")])
        for mate in (1, 2):
            with open(self.path(f"T{mate}.fq"), "rb") as f:
                trimmed = fastq(f.read())
            # Reads of fragments shorter than themselves are cut to the
            # fragment; the others keep all but what a chance match takes.
            into = [(len(letters), fragment[name]) for name, letters, _ in trimmed if fragment[name] < 150]
            self.assertGreater(len(into), 3000)
            self.assertGreaterEqual(sum(abs(a - b) <= 3 for a, b in into) / len(into), 0.99, mate)
            kept = [len(letters) for name, letters, _ in trimmed if fragment[name] >= 150]
            self.assertGreaterEqual(sum(n >= 140 for n in kept) / len(kept), 0.99, mate)
        out, err = run(["fastp", "--detect_adapter_for_pe", "-w", "2", "-i", self.path("R1.fq"), "-I", self.path("R2.fq"),
                        "-o", self.path("F1.fq"), "-O", self.path("F2.fq"), "-j", self.path("fastp.json"), "-h",
                        self.path("fastp.html")])
        said = out + err
        self.assertIn(ADAPTER_1, said)
        self.assertIn(ADAPTER_2, said)

    def test_alignments_with_every_option_pass_calmd_picard_and_cram(self):
        for options in (EVERY_OPTION + ["--paired", "--insert-size", 180, "--insert-sd", 60], EVERY_OPTION):
            self.assert_valid_alignments(self.alignments(*options), self.reference)

    def test_duplicates_are_marked_by_picard_and_samtools_where_the_truth_has_them(self):
        sam = self.alignments("--duplicates", 0.2, "--paired", count=100000).decode()
        rows = records(sam)
        flagged = sum(1 for r in rows if int(r[1]) & 0x400) / len(rows)
        self.assertAlmostEqual(flagged, 0.2, delta=0.01)

        def place(r):
            return r[2], min(int(r[3]), int(r[7])), abs(int(r[8])), int(r[1]) & 0xD0

        # Each copy stands where a fragment that is no copy stands.
        originals = {place(r) for r in rows if not int(r[1]) & 0x400}
        self.assertTrue(all(place(r) in originals for r in rows if int(r[1]) & 0x400))
        copied = {place(r) for r in rows if int(r[1]) & 0x400}
        cleared = "".join(line + "\n" if line.startswith("@") else
                          "\t".join([f[0], str(int(f[1]) & ~0x400)] + f[2:]) + "\n"
                          for line in sam.split("\n") if line for f in [line.split("\t")])
        path = self.write("cleared.sam", cleared.encode())
        run(["PicardCommandLine", "MarkDuplicates", f"I={path}", f"O={self.path('marked.sam')}",
             f"M={self.path('metrics.txt')}"])
        with open(self.path("marked.sam")) as f:
            marked = [r for r in records(f.read()) if int(r[1]) & 0x400]
        self.assertGreaterEqual(len(marked) / len(rows), 0.17)
        self.assertLessEqual(len(marked) / len(rows), 0.23)
        self.assertGreaterEqual(sum(place(r) in copied for r in marked) / len(marked), 0.95)
        # samtools markdup, after fixmate -m on the reads in name order.
        run(["samtools", "collate", "-o", self.path("collated.bam"), path])
        run(["samtools", "fixmate", "-m", self.path("collated.bam"), self.path("fixed.bam")])
        run(["samtools", "sort", "-o", self.path("sorted.bam"), self.path("fixed.bam")])
        run(["samtools", "markdup", self.path("sorted.bam"), self.path("markdup.sam")])
        out, _ = run(["samtools", "view", "-c", "-f", "0x400", self.path("markdup.sam")])
        self.assertAlmostEqual(int(out) / len(rows), 0.2, delta=0.03)

    def test_n_calls_at_their_rate_at_quality_2_as_fastqc_sees_them(self):
        data = self.reads("--n-rate", 0.01, count=50000)
        letters = quality_2 = called = 0
        for _, seq, qual in fastq(data):
            letters += len(seq)
            for s, q in zip(seq, qual):
                called += s == "N"
                quality_2 += s == "N" and q == "#"
        self.assertAlmostEqual(called / letters, 0.01, delta=0.001)
        self.assertEqual(quality_2, called)
        path = self.write("n.fq", data)
        run(["fastqc", "-q", "-o", self.directory.name, path])
        with zipfile.ZipFile(self.path("n_fastqc.zip")) as z:
            report = z.read("n_fastqc/fastqc_data.txt").decode()
        section = report.split(">>Per base N content")[1].split(">>END_MODULE")[0]
        shares = [float(line.split("\t")[1]) for line in section.split("\n")[1:] if line and not line.startswith("#")]
        self.assertAlmostEqual(sum(shares) / len(shares), 1.0, delta=0.15)

    def test_binned_qualities_keep_the_error_rate_their_bin_states(self):
        fa = pysam.FastaFile(self.reference)
        levels = {4: {2, 12, 23, 37}, 8: {2, 6, 15, 22, 27, 33, 37, 40}}
        for bins in (4, 8):
            sam = records(self.alignments("--sample", 0, "--error-rate", 0.01, "--quality-bins", bins).decode())
            seen, wrong = Counter(), Counter()
            for r in sam:
                start = int(r[3]) - 1
                reference = fa.fetch(r[2], start, start + len(r[9]))
                for s, t, q in zip(r[9], reference, r[10]):
                    seen[ord(q) - 33] += 1
                    wrong[ord(q) - 33] += s != t
            self.assertTrue(set(seen) <= levels[bins], (bins, sorted(seen)))
            self.assertGreaterEqual(len(seen), 2)
            for q, n in seen.items():
                if n >= 10000:
                    chance = 10 ** (-q / 10)
                    self.assertLess(abs(math.log2(wrong[q] / n / chance)), 1, (bins, q, wrong[q] / n, chance))
        self.assertEqual({ord(c) - 33 for _, _, qual in fastq(self.reads("--quality-bins", 8)) for c in qual} - levels[8],
                         set())

    def test_indel_errors_stand_in_the_truth_and_bwa_still_places_the_mates(self):
        options = ["--indel-error-rate", 0.001]
        sam = self.alignments(*options, "--paired")
        rows = records(sam.decode())
        self.assertGreater(sum(1 for r in rows if "I" in r[5] or "D" in r[5]), 0.1 * len(rows))
        self.assert_valid_alignments(sam, self.reference)
        run(["bwa", "index", self.reference])
        for mate in (1, 2):
            self.write(f"R{mate}.fq", self.reads(*options, "--mate", mate))
        out, _ = run(["bwa", "mem", "-t", "2", self.reference, self.path("R1.fq"), self.path("R2.fq")])
        total = at_place = 0
        for r in records(out):
            flag = int(r[1])
            if flag & 0x900:
                continue
            fields = r[0].split("_")
            want = int(fields[2] if flag & 0x40 else fields[3])
            total += 1
            at_place += r[2] == fields[1] and abs(int(r[3]) - want) <= 5
        self.assertGreaterEqual(at_place / total, 0.99)

    def test_reads_are_the_alignments_records_with_every_option_on_a_file_too(self):
        with_gaps = self.path("gaps.fa")
        fa = pysam.FastaFile(self.reference)
        letters = fa.fetch("chr1", 0, 300000)
        letters = letters[:100000] + "N" * 5000 + letters[105000:]
        with open(with_gaps, "w") as f:
            f.write(">one\n" + "\n".join(letters[i:i + 70] for i in range(0, len(letters), 70)) + "\n>short\nACGTNACGT\n")
        run(["samtools", "faidx", with_gaps])
        run(["samtools", "dict", "-o", with_gaps[:-3] + ".dict", with_gaps])
        for genome in (["reads", 2, 1000000], ["--reference", with_gaps]):
            for paired in (["--paired", "--insert-size", 200, "--insert-sd", 70], []):
                options = GENOME + EVERY_OPTION + paired
                reads = defaultdict(list)
                if genome[0] == "reads":
                    fq = program(*options, *genome, 20000, 150)
                    sam = program(*options, "alignments", *genome[1:], 20000, 150)
                else:
                    fq = program(*genome, *options, "reads", 20000, 150)
                    sam = program(*genome, *options, "alignments", 20000, 150)
                    self.assert_valid_alignments(sam, with_gaps)
                for name, seq, qual in fastq(fq):
                    reads[name].append((seq, qual))
                rows = records(sam.decode())
                self.assertEqual(len(rows), 40000 if paired else 20000)
                for r in rows:
                    flag = int(r[1])
                    seq, qual = r[9], r[10]
                    if flag & 0x10:
                        seq, qual = seq.translate(COMPLEMENT)[::-1], qual[::-1]
                    self.assertEqual(reads[r[0]][1 if flag & 0x80 else 0], (seq, qual), (genome, paired, r[0]))


if __name__ == "__main__":
    main()
