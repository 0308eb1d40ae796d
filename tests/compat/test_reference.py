"""The genome family on a real genome: Debian's Klebsiella pneumoniae HS11286
(7 sequences, 5.68 Mb) and the lambda phage, as they come and with runs of N
and other unknown letters put into them, checked with samtools, bcftools,
bwa and Picard."""

import gzip
import lzma
import os
import random
import re
import subprocess
import tempfile

from common import MOCKSEQS, WorkingDirectory, call_and_score, main, program, require, run

KLEBSIELLA = "/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz"
LAMBDA = "/usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz"

require(tools=["samtools", "bcftools", "bgzip", "bwa", "PicardCommandLine"], modules=["pysam"])
for data in (KLEBSIELLA, LAMBDA):
    if not os.path.exists(data):
        require(tools=["the file " + data + " (kleborate-examples, bowtie2-examples)"])

import pysam  # noqa: E402

COMPLEMENT = str.maketrans("ACGT", "TGCA")


def sequences_of(text):
    """(name line, letters) of each sequence of a FASTA text."""
    out = []
    for block in text.split(">")[1:]:
        header, _, rest = block.partition("\n")
        out.append((header, rest.replace("\n", "")))
    return out


def fasta(sequences, width=60, lower=False):
    """FASTA of width letters a line, or one line a sequence with width 0."""
    lines = []
    for header, letters in sequences:
        lines.append(">" + header)
        if lower:
            letters = letters.lower()
        step = width or max(1, len(letters))
        lines.extend(letters[i:i + step] for i in range(0, len(letters), step))
    return ("\n".join(lines) + "\n").encode()


def with_unknown_letters(sequences):
    """The same sequences with runs of N of 1 to 20,000 letters and single
    IUPAC codes put in, the same every run."""
    draw = random.Random(7)
    out = []
    for header, letters in sequences:
        s = list(letters)
        for _ in range(max(1, len(s) // 200000)):
            start, length = draw.randrange(len(s)), draw.choice([1, 50, 1000, 20000])
            s[start:start + length] = "N" * len(s[start:start + length])
        for _ in range(len(s) // 50000):
            s[draw.randrange(len(s))] = draw.choice("RYKMSWBDHVN")
        out.append((header, "".join(s)))
    return out


def records(sam):
    return [line.split("\t") for line in sam.split("\n") if line and not line.startswith("@")]


class RealGenome(WorkingDirectory):
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.TemporaryDirectory(prefix="mockseqs-reference-")
        with lzma.open(KLEBSIELLA, "rt") as f:
            cls.sequences = sequences_of(f.read())
        cls.files = {}
        for name, sequences in (("plain", cls.sequences), ("unknown", with_unknown_letters(cls.sequences))):
            path = os.path.join(cls.shared.name, name + ".fa")
            with open(path, "wb") as f:
                f.write(fasta(sequences))
            run(["samtools", "faidx", path])
            cls.files[name] = path
        cls.known = {name: sum(sum(c in "ACGT" for c in letters) for _, letters in sequences)
                     for name, sequences in (("plain", cls.sequences), ("unknown", with_unknown_letters(cls.sequences)))}

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    def fai(self, path):
        with open(path + ".fai") as f:
            return [line.split("\t")[:2] for line in f.read().split("\n") if line]

    def test_variants_are_normalized_apart_from_unknown_letters_at_the_rate(self):
        for name, path in self.files.items():
            text = program("--reference", path, "--variant-rate", "0.002", "variants", 2).decode()
            vcf = self.write("v.vcf", text.encode())
            _, err = run(["bcftools", "norm", "-f", path, "--check-ref", "e", "-o", self.path("n.vcf"), vcf])
            self.assertIn("/0/0/0", err, name)
            with open(self.path("n.vcf")) as f:
                self.assertEqual([l for l in f.read().split("\n") if l and not l.startswith("#")],
                                 [l for l in text.split("\n") if l and not l.startswith("#")], name)
            contigs = [line[len("##contig=<ID="):-1].split(",length=") for line in text.split("\n")
                       if line.startswith("##contig")]
            self.assertEqual(contigs, self.fai(path), name)
            genome = pysam.FastaFile(path)
            sites = [line.split("\t") for line in text.split("\n") if line and not line.startswith("#")]
            transitions = transversions = 0
            for f in sites:
                position, ref, alt = int(f[1]), f[3], f[4]
                around = genome.fetch(f[0], position - 1, position + len(ref)).upper()
                self.assertTrue(set(around) <= set("ACGT"), (name, f[:5]))
                if len(ref) == len(alt) == 1:
                    if {ref, alt} in ({"A", "G"}, {"C", "T"}):
                        transitions += 1
                    else:
                        transversions += 1
            self.assertTrue(1.8 <= transitions / transversions <= 2.3, (name, transitions, transversions))
            # Sites none of two samples carries are left out: the sites file has them all.
            every = program("--reference", path, "--variant-rate", "0.002", "variants", 0).decode()
            count = sum(1 for line in every.split("\n") if line and not line.startswith("#"))
            expected = 0.002 * self.known[name]
            self.assertLess(abs(count - expected), 0.1 * expected, (name, count, expected))

    def test_bwa_places_the_reads_where_their_names_say(self):
        path = self.files["unknown"]
        for mate in (1, 2):
            self.write(f"R{mate}.fq", program("--reference", path, "--mate", mate, "reads", "10x", 150))
        run(["bwa", "index", "-p", self.path("index"), path])
        out, _ = run(["bwa", "mem", "-t", str(os.cpu_count() or 2), self.path("index"), self.path("R1.fq"),
                      self.path("R2.fq")])
        total = right = confident = confident_right = zero = 0
        for f in records(out):
            flag = int(f[1])
            if flag & 0x900:
                continue
            total += 1
            # PREFIX N _ CHROM _ POS1 _ POS2 _ S, read from the right: names hold "_".
            rest, first, second, _ = f[0].rsplit("_", 3)
            chromosome = rest.split("_", 1)[1]
            wanted = int(first) if flag & 0x40 else int(second)
            placed = f[2] == chromosome and abs(int(f[3]) - wanted) <= 5
            right += placed
            quality = int(f[4])
            zero += quality == 0
            if quality >= 30:
                confident += 1
                confident_right += placed
        pairs = -(-10 * self.known["unknown"] // 300)
        self.assertEqual(total, 2 * pairs)
        self.assertGreaterEqual(right / total, 0.97)
        self.assertGreaterEqual(confident_right / confident, 0.999)
        self.assertTrue(0.005 <= zero / total <= 0.05, zero / total)

    def test_a_depth_and_no_read_over_an_unknown_letter(self):
        path = self.files["unknown"]
        fastq = program("--reference", path, "--paired", "reads", "30x", 150).decode().split("\n")
        self.assertEqual(len(fastq) // 8, -(-30 * self.known["unknown"] // 300))
        sam = program("--reference", path, "--paired", "--seed", 5, "alignments", "3x", 150).decode()
        genome = pysam.FastaFile(path)
        for f in records(sam):
            span = sum(int(n) for n, op in re.findall(r"(\d+)([MIDS])", f[5]) if op in "MD")
            letters = genome.fetch(f[2], int(f[3]) - 1, int(f[3]) - 1 + span).upper()
            self.assertTrue(set(letters) <= set("ACGT"), f[:6])

    def test_alignments_pass_calmd_picard_and_cram(self):
        for name, path in self.files.items():
            dictionary = path[:-3] + ".dict"
            if not os.path.exists(dictionary):
                run(["samtools", "dict", "-o", dictionary, path])
            for options in (["--error-rate", "0.01"], ["--paired", "--indel-fraction", "0.3", "--variant-rate", "0.005"]):
                sam = program("--reference", path, *options, "alignments", 20000, 150)
                out, _ = run(["samtools", "calmd", "-", path], input=sam)
                self.assertEqual(records(out), records(sam.decode()), (name, options))
                sam_path = self.write("a.sam", sam)
                done = subprocess.run(["PicardCommandLine", "ValidateSamFile", f"I={sam_path}", f"R={path}",
                                       "MODE=SUMMARY"], capture_output=True)
                self.assertIn(b"No errors found", done.stdout + done.stderr, (name, options))
                run(["samtools", "view", "-C", "-T", path, "-o", self.path("a.cram"), sam_path])
                out, _ = run(["samtools", "view", "-T", path, self.path("a.cram")])
                self.assertEqual(sorted(map(tuple, (r[:11] for r in records(out)))),
                                 sorted(map(tuple, (r[:11] for r in records(sam.decode())))), (name, options))

    def test_callers_find_the_truth_at_30x(self):
        path = self.files["plain"]
        options = ["--reference", path, "--indel-fraction", "0.3"]
        truth = program(*options, "variants", 1)
        with open(self.path("truth.vcf.gz"), "wb") as f:
            f.write(subprocess.run(["bgzip", "-c"], input=truth, stdout=subprocess.PIPE, check=True).stdout)
        run(["bcftools", "index", "-t", self.path("truth.vcf.gz")])
        sam = subprocess.Popen([MOCKSEQS, *options, "--paired",
                                "alignments", "30x", "150"], stdout=subprocess.PIPE)
        run(["samtools", "view", "-b", "-o", self.path("true.bam"), "-"], input=sam.stdout.read())
        self.assertEqual(sam.wait(), 0)
        run(["samtools", "index", self.path("true.bam")])
        call_and_score(self, path, self.path("true.bam"), self.path("truth.vcf.gz"),
                       (("snps", 0.95, 0.98), ("indels", 0.80, 0.90)), 100)


class TheFileAsItIsWritten(WorkingDirectory):
    """The same bytes whatever the line width, the index, the case and the
    compression; parts that concatenate to the whole."""

    def test_the_same_bytes_however_the_file_is_written(self):
        with gzip.open(LAMBDA, "rt") as f:
            sequences = with_unknown_letters(sequences_of(f.read()))
        sequences.append(("short a sequence too short for a fragment", "ACGTNACGT"))
        sequences.append(("gap only Ns", "N" * 500))
        forms = {"60": fasta(sequences), "80": fasta(sequences, 80), "one line": fasta(sequences, 0),
                 "lowercase": fasta(sequences, 70, lower=True)}
        paths = {}
        for name, data in forms.items():
            paths[name] = self.write(name.replace(" ", "_") + ".fa", data)
        run(["samtools", "faidx", paths["60"]])
        paths["bgzf"] = self.path("bgzf.fa.gz")
        with open(paths["bgzf"], "wb") as f:
            f.write(subprocess.run(["bgzip", "-c", paths["60"]], stdout=subprocess.PIPE, check=True).stdout)
        run(["samtools", "faidx", paths["bgzf"]])
        commands = [["--variant-rate", "0.01", "variants", 3], ["--paired", "reads", "5x", 100],
                    ["--indel-fraction", "0.5", "--variant-rate", "0.01", "--mate", 2, "alignments", 2000, 100]]
        for command in commands:
            outputs = {name: program("--reference", path, *command) for name, path in paths.items()}
            # alignments' program line names the file as given.
            outputs = {name: b"\n".join(l for l in out.split(b"\n") if not l.startswith(b"@PG")) for name, out in outputs.items()}
            for name, out in outputs.items():
                self.assertEqual(out, outputs["60"], (name, command))
        header = program("--reference", paths["60"], "alignments", 10, 100).decode()
        self.assertIn("@SQ\tSN:short\tLN:9\n@SQ\tSN:gap\tLN:500\n", header)
        for f in records(header):
            self.assertNotIn(f[2], ("short", "gap"))

    def test_bad_files_and_shapes_name_themselves(self):
        good = self.write("good.fa", b">a\nACGTACGTAC\nACGTACGTAC\nACG\n>b\n" + b"ACGT" * 100 + b"\n")
        cases = [
            # (file, arguments, status, the start of the message after "mockseqs: ")
            (self.path("missing.fa"), ["variants", 1], 66, self.path("missing.fa")),
            (self.write("plain.fa.gz", gzip.compress(b">a\nACGT\n")), ["variants", 1], 65, self.path("plain.fa.gz")),
            (self.write("uneven.fa", b">a\nACGT\nAC\nACGT\n"), ["variants", 1], 65, self.path("uneven.fa")),
            (self.write("twice.fa", b">a\nACGT\n>a\nACGT\n"), ["variants", 1], 65, self.path("twice.fa")),
            (self.write("none.fa", b"ACGT\n"), ["variants", 1], 65, self.path("none.fa")),
            (self.write("name.fa", b">a,b\nACGT\n"), ["variants", 1], 65, self.path("name.fa")),
            ("/dev/stdin", ["variants", 1], 66, "/dev/stdin"),
            (good, ["reference", 1, 10], 64, "--reference: not with reference: the file is the reference"),
            (good, ["reads", 10, 500], 64, "--reference: no stretch of known letters is as long as the reads"),
            (good, ["--paired", "--insert-size", 450, "reads", 10, 150], 64, "--reference: no stretch of known letters is as long as the insert size"),
            (good, ["reads", 1, 2, 3], 64, "Usage: "),
            (good, ["variants"], 64, "Usage: "),
        ]
        for path, arguments, status, message in cases:
            done = subprocess.run([MOCKSEQS, "--reference", path, *map(str, arguments)], stdin=subprocess.PIPE,
                                  capture_output=True)
            self.assertEqual(done.returncode, status, (path, arguments, done.stderr))
            self.assertEqual(done.stdout, b"", (path, arguments))
            first = done.stderr.decode().split("\n")[0]
            self.assertTrue(first.startswith(message if message.startswith("Usage") else MOCKSEQS + ": " + message),
                            (path, arguments, first))
        # The forms of --reference stand in its usage.
        done = subprocess.run([MOCKSEQS, "--reference", good, "reads", "1"], capture_output=True)
        self.assertIn(b"--reference FILE reads reads read_length\n", done.stderr)

    def test_shards_concatenate_to_the_whole(self):
        with gzip.open(LAMBDA, "rb") as f:
            path = self.write("lambda.fa", f.read())
        for keyword in ("reads", "alignments"):
            whole = program("--reference", path, "--paired", keyword, "20x", 150)
            for shards in (3, 7):
                parts = b"".join(program("--reference", path, "--paired", "--shard", f"{i}/{shards}", keyword, "20x", 150)
                                 for i in range(1, shards + 1))
                self.assertEqual(parts, whole, (keyword, shards))


if __name__ == "__main__":
    main()
