"""Reads drawn from a genome, checked the way users will: aligned by bwa and
minimap2 against the genome's reference, scored against the truth in their
names, measured by samtools stats, taken as pairs by samtools and seqkit, and
compared letter by letter with the haplotypes that the truth VCF and the
reference make."""

import os
import subprocess
from collections import defaultdict

from common import MOCKSEQS, WorkingDirectory, main, program, require, run

require(tools=["bwa", "minimap2", "samtools", "seqkit"])

COMPLEMENT = str.maketrans("ACGT", "TGCA")


def fasta(data):
    sequences, name = {}, None
    for line in data.decode().split("\n"):
        if line.startswith(">"):
            name = line[1:]
            sequences[name] = []
        elif line:
            sequences[name].append(line)
    return {name: "".join(lines) for name, lines in sequences.items()}


def fastq(data):
    lines = data.decode().split("\n")
    return [(lines[i][1:], lines[i + 1], lines[i + 3]) for i in range(0, len(lines) - 3, 4)]


def truth(name):
    """Chromosome, the positions and the strand, from a name."""
    fields = name.split("_")
    return fields[1], [int(p) for p in fields[2:-1]], fields[-1]


class Aligners(WorkingDirectory):
    @classmethod
    def setUpClass(cls):
        cls.shared = __import__("tempfile").TemporaryDirectory(prefix="mockseqs-reads-")
        cls.reference = os.path.join(cls.shared.name, "genome.fa")
        with open(cls.reference, "wb") as f:
            f.write(program("reference", 3, 1000000))
        run(["bwa", "index", cls.reference])
        for mate in (1, 2):
            with open(os.path.join(cls.shared.name, f"R{mate}.fq"), "wb") as f:
                f.write(program("--mate", mate, "reads", 3, 1000000, 100000, 150))

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    def shared_path(self, name):
        return os.path.join(self.shared.name, name)

    def placed(self, sam_text):
        """The share of mates at their true chromosome within 5 letters of their
        true position, and of pairs properly paired."""
        at_place = total = proper = 0
        for line in sam_text.split("\n"):
            if not line or line.startswith("@"):
                continue
            fields = line.split("\t")
            flag = int(fields[1])
            if flag & 0x900:
                continue
            total += 1
            proper += (flag & 0x2) != 0
            chromosome, positions, _ = truth(fields[0])
            want = positions[0] if flag & 0x40 else positions[1]
            at_place += fields[2] == chromosome and abs(int(fields[3]) - want) <= 5
        return at_place / total, proper / total, total

    def test_bwa_puts_the_mates_where_their_names_say(self):
        out, _ = run(["bwa", "mem", "-t", "2", self.reference, self.shared_path("R1.fq"), self.shared_path("R2.fq")])
        at_place, proper, total = self.placed(out)
        self.assertEqual(total, 200000)
        self.assertGreaterEqual(at_place, 0.99)
        self.assertGreaterEqual(proper, 0.995)

    def test_minimap2_puts_the_mates_where_their_names_say(self):
        out, _ = run(["minimap2", "-t", "2", "-ax", "sr", self.reference, self.shared_path("R1.fq"),
                      self.shared_path("R2.fq")])
        at_place, _, total = self.placed(out)
        self.assertEqual(total, 200000)
        self.assertGreaterEqual(at_place, 0.98)

    def test_samtools_and_seqkit_take_the_two_files_as_pairs(self):
        bam = self.path("pairs.bam")
        run(["samtools", "import", "-1", self.shared_path("R1.fq"), "-2", self.shared_path("R2.fq"), "-o", bam])
        out, _ = run(["samtools", "flagstat", bam])
        self.assertIn("100000 + 0 read1", out)
        self.assertIn("100000 + 0 read2", out)
        _, said = run(["seqkit", "pair", "-1", self.shared_path("R1.fq"), "-2", self.shared_path("R2.fq"), "-O",
                       self.path("paired")])
        self.assertIn("100000 paired-end reads saved", said)
        for mate in (1, 2):
            with open(self.path(f"paired/R{mate}.fq"), "rb") as f, open(self.shared_path(f"R{mate}.fq"), "rb") as g:
                self.assertEqual(f.read(), g.read())

    def test_samtools_stats_finds_the_insert_size_and_error_rate(self):
        for error_rate in ("0.001", "0.01"):
            options = ["--sample", 0, "--error-rate", error_rate, "--insert-size", 350, "--insert-sd", 35]
            for mate in (1, 2):
                self.write(f"S{mate}.fq", program(*options, "--mate", mate, "reads", 3, 1000000, 30000, 150))
            sam, _ = run(["bwa", "mem", "-t", "2", self.reference, self.path("S1.fq"), self.path("S2.fq")])
            stats, _ = run(["samtools", "stats", "-"], input=sam.encode())
            summary = {}
            for line in stats.split("\n"):
                if line.startswith("SN\t"):
                    key, value = line.split("\t")[1:3]
                    summary[key.rstrip(":")] = float(value)
            self.assertAlmostEqual(summary["insert size average"] / 350, 1, delta=0.05)
            self.assertAlmostEqual(summary["error rate"] / float(error_rate), 1, delta=0.2, msg=error_rate)


class Letters(WorkingDirectory):
    def test_qualities_are_calibrated(self):
        reference = fasta(program("reference", 3, 1000000))
        for error_rate in (0.001, 0.01):
            reads = fastq(program("--sample", 0, "--error-rate", error_rate, "--paired", "reads", 3, 1000000, 20000, 150))
            bases, wrong = defaultdict(int), defaultdict(int)
            for k, (name, letters, qualities) in enumerate(reads):
                chromosome, positions, strand = truth(name)
                position = positions[k % 2]
                forward = (strand == "+") == (k % 2 == 0)
                placed = reference[chromosome][position - 1:position - 1 + len(letters)]
                if not forward:
                    placed = placed.translate(COMPLEMENT)[::-1]
                for letter, quality, expected in zip(letters, qualities, placed):
                    q = ord(quality) - 33
                    bases[q] += 1
                    wrong[q] += letter != expected
            checked = 0
            for q, count in bases.items():
                chance = 10 ** (-q / 10)
                if count * chance < 50:
                    continue
                checked += 1
                self.assertLess(abs(__import__("math").log2(wrong[q] / count / chance)), 1, (error_rate, q))
            self.assertGreaterEqual(checked, 3, error_rate)

    def test_reads_are_the_samples_haplotypes(self):
        """Without errors every read is a stretch of one of the sample's two
        haplotypes, made here from the reference and the truth VCF, however
        long its fragment."""
        options = ["--variant-rate", "0.02", "--indel-fraction", "0.5"]
        sample = 3
        haplotypes = haplotypes_of(options, 2, 100000, 4, sample)
        for inserts in ([], ["--insert-size", 20000, "--insert-sd", 5000]):
            reads = fastq(program(*options, *inserts, "--sample", sample, "--error-rate", 0, "--paired", "reads", 2,
                                  100000, 5000, 100))
            self.assertEqual(strangers(reads, haplotypes, paired=True), [], inserts)

    def test_chromosomes_too_short_for_the_samples_deletions(self):
        """Where deletions leave a haplotype shorter than the reads, the shape
        is a usage error that writes nothing; where the shortest haplotype
        just holds a read, every read is a stretch of its haplotype."""
        refused = accepted = tight = 0
        for seed in range(1, 13):
            options = ["--genome-seed", seed, "--variant-rate", "0.05", "--indel-fraction", 1]
            for length in (100, 102, 104):
                haplotypes = haplotypes_of(options, 2, length, 1, 1)
                shortest = min(len(letters) for letters, _ in haplotypes.values())
                for paired in (False, True):
                    arguments = [*options, "--error-rate", 0, "--insert-size", 100, *(["--paired"] if paired else []),
                                 "reads", 2, length, 200, 100]
                    done = subprocess.run([MOCKSEQS, *map(str, arguments)], capture_output=True)
                    if shortest < 100:
                        refused += 1
                        self.assertEqual(done.returncode, 64, arguments)
                        self.assertEqual(done.stdout, b"", arguments)
                        self.assertTrue(done.stderr.split(b"\n")[0].endswith(
                            b": length: the sample's deletions leave a chromosome shorter than the reads"), arguments)
                    else:
                        accepted += 1
                        tight += shortest == 100
                        self.assertEqual(done.returncode, 0, arguments)
                        reads = fastq(done.stdout)
                        self.assertEqual(len(reads), 400 if paired else 200)
                        self.assertEqual(strangers(reads, haplotypes, paired), [], arguments)
        self.assertGreater(refused, 10)
        self.assertGreater(tight, 4)
        self.assertGreater(accepted, refused)


def haplotypes_of(options, chromosomes, length, samples, sample):
    """The two haplotypes of a sample on every chromosome, made from the
    reference and the truth VCF: {(chromosome, h): (letters, index)}, index
    the place in the letters of each reference position kept."""
    reference = fasta(program(*options, "reference", chromosomes, length))
    carried = defaultdict(list)
    for line in program(*options, "variants", chromosomes, length, samples).decode().split("\n"):
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        genotype = fields[9 + sample - 1].split("|")
        for h in (0, 1):
            if genotype[h] == "1":
                carried[(fields[0], h)].append((int(fields[1]) - 1, fields[3], fields[4]))
    haplotypes = {}
    for chromosome, sequence in reference.items():
        for h in (0, 1):
            letters, index, x = [], {}, 0
            for position, ref, alt in carried[(chromosome, h)] + [(len(sequence), "", "")]:
                for y in range(x, position):
                    index[y] = len(letters)
                    letters.append(sequence[y])
                if position == len(sequence):
                    break
                index[position] = len(letters)
                letters.extend(alt)
                x = position + len(ref)
            haplotypes[(chromosome, h)] = ("".join(letters), index)
    return haplotypes


def strangers(reads, haplotypes, paired):
    """The names of the reads (without errors) that are no stretch of either
    haplotype where their names place them."""
    names = []
    for k, (name, letters, _) in enumerate(reads):
        chromosome, positions, strand = truth(name)
        mate = k % 2 if paired else 0
        forward = (strand == "+") == (mate == 0)
        read = letters if forward else letters.translate(COMPLEMENT)[::-1]
        found = False
        for h in (0, 1):
            sequence, index = haplotypes[(chromosome, h)]
            i = index.get(positions[mate] - 1)
            # A read may start within an insertion, before its first letter on the reference.
            found = found or (i is not None and any(sequence[j:j + len(read)] == read for j in range(max(i - 10, 0), i + 1)))
        if not found:
            names.append(name)
    return names

if __name__ == "__main__":
    main()
