"""The genome keywords read by the tools of the field: the reference by
samtools, bgzip and Picard, the truth set by bcftools, tabix and Picard, and
the sites files' counts against the rates asked for."""

import hashlib
import math
import re
import subprocess

from common import MOCKSEQS, WorkingDirectory, main, require, run

require(tools=["samtools", "bcftools", "bgzip", "tabix", "PicardCommandLine"])

# Picard's native compression library is not packaged; the JDK's is used.
PICARD_OPTIONS = ["USE_JDK_DEFLATER=true", "USE_JDK_INFLATER=true"]

# Lines in which Picard reports an error or a warning.
PICARD_COMPLAINT = re.compile(r"^\s*(ERROR|WARNING|Error|Warning)|Exception", re.M)

DENSE = ["--variant-rate", "0.01", "--indel-fraction", "0.5"]

# The share of indels of each length from 1 to 10, in thousandths.
INDEL_WEIGHTS = [420, 190, 110, 80, 60, 45, 35, 25, 20, 15]


def genome(*arguments):
    """The program's output for these arguments, with no seed added."""
    done = subprocess.run([MOCKSEQS, *map(str, arguments)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          check=True)
    assert done.stderr == b"", done.stderr
    return done.stdout


def fasta_lines(data):
    """The FASTA text as (name, [sequence lines]) pairs."""
    chromosomes = []
    for line in data.decode().split("\n")[:-1]:
        if line.startswith(">"):
            chromosomes.append((line[1:], []))
        else:
            chromosomes[-1][1].append(line)
    return chromosomes


def records(vcf):
    """The record lines of a VCF, split into fields."""
    return [line.split("\t") for line in vcf.strip().split("\n") if line and not line.startswith("#")]


class Reference(WorkingDirectory):
    def test_samtools_faidx_reads_every_chromosome_at_its_length_in_lines_of_60(self):
        for chromosomes, length in [(3, 1000000), (2, 1000), (1, 120), (2, 59), (1, 61), (1, 1)]:
            with self.subTest(shape=(chromosomes, length)):
                data = genome("reference", chromosomes, length)
                path = self.write("ref.fa", data)
                run(["samtools", "faidx", path])
                with open(path + ".fai") as f:
                    index = [line.split("\t") for line in f.read().strip().split("\n")]
                self.assertEqual([row[0] for row in index], [f"chr{c}" for c in range(1, chromosomes + 1)])
                self.assertEqual([int(row[1]) for row in index], [length] * chromosomes)
                # faidx refuses a file whose lines (but the last) are not all of one width.
                width = min(length, 60)
                self.assertEqual([(row[3], row[4]) for row in index], [(str(width), str(width + 1))] * chromosomes)
                parsed = fasta_lines(data)
                last = length % 60 or 60
                for name, lines in parsed:
                    self.assertEqual([len(line) for line in lines], [60] * (len(lines) - 1) + [last], name)
                    sequence = "".join(lines)
                    self.assertLessEqual(set(sequence), set("ACGT"))
                # What faidx fetches is what the file holds.
                fetched, _ = run(["samtools", "faidx", "-n", "1000000000", path, parsed[-1][0]])
                self.assertEqual(fetched.split("\n")[1], "".join(parsed[-1][1]))

    def test_a_bgzip_compressed_reference_is_indexed_and_read(self):
        data = genome("reference", 3, 1000000)
        compressed = self.path("ref.fa.gz")
        with open(compressed, "wb") as f:
            f.write(subprocess.run(["bgzip", "-c"], input=data, stdout=subprocess.PIPE, check=True).stdout)
        run(["samtools", "faidx", compressed])
        fetched, _ = run(["samtools", "faidx", compressed, "chr2:999941-1000000"])
        self.assertEqual(fetched.split("\n")[1], "".join(fasta_lines(data)[1][1])[-60:])

    def test_the_genome_seed_is_genome_seed_else_seed_else_1(self):
        for keyword in (["reference", 3, 1000000], ["variants", 3, 1000000, 4]):
            with self.subTest(keyword=keyword[0]):
                five = genome("--genome-seed", 5, *keyword)
                self.assertEqual(genome("--genome-seed", 5, *keyword), five)
                self.assertEqual(genome("--seed", 5, *keyword), five)
                self.assertEqual(genome("--genome-seed", 5, "--seed", 9, *keyword), five)
                self.assertEqual(genome("--seed", 9, "--genome-seed", 5, *keyword), five)
                self.assertEqual(genome(*keyword), genome("--genome-seed", 1, *keyword))
                self.assertNotEqual(genome("--genome-seed", 6, *keyword), five)
                self.assertNotEqual(genome(*keyword), five)
        # Another genome is not a near copy: about a quarter of its letters agree by chance.
        five = "".join(lines for _, chromosome in fasta_lines(genome("--genome-seed", 5, "reference", 3, 1000000))
                       for lines in chromosome)
        six = "".join(lines for _, chromosome in fasta_lines(genome("--genome-seed", 6, "reference", 3, 1000000))
                      for lines in chromosome)
        same = sum(a == b for a, b in zip(five, six)) / len(five)
        self.assertTrue(0.24 < same < 0.26, same)
        # The variants of a seed are those of the reference of that seed.
        reference = self.write("ref.fa", genome("--genome-seed", 5, "reference", 3, 1000000))
        vcf = self.write("v.vcf", genome("--seed", 5, *DENSE, "variants", 3, 1000000, 4))
        run(["bcftools", "norm", "-f", reference, "--check-ref", "e", "-o", "/dev/null", vcf])
        other = self.write("other.vcf", genome("--seed", 6, *DENSE, "variants", 3, 1000000, 4))
        done = subprocess.run(["bcftools", "norm", "-f", reference, "--check-ref", "e", "-o", "/dev/null", other],
                              capture_output=True)
        self.assertNotEqual(done.returncode, 0)

    def test_samtools_dict_names_and_lengths(self):
        data = genome("reference", 3, 1000000)
        out, _ = run(["samtools", "dict", self.write("ref.fa", data)])
        lines = [dict(field.split(":", 1) for field in line.split("\t")[1:])
                 for line in out.strip().split("\n") if line.startswith("@SQ")]
        self.assertEqual([(line["SN"], line["LN"]) for line in lines],
                         [(f"chr{c}", "1000000") for c in (1, 2, 3)])
        sequences = ["".join(chromosome) for _, chromosome in fasta_lines(data)]
        self.assertEqual([line["M5"] for line in lines], [hashlib.md5(s.encode()).hexdigest() for s in sequences])


class TruthSet(WorkingDirectory):
    # (name, options, chromosomes, length, samples): the truth sets of four
    # samples and the sites files, whose records are every site.
    SETS = [("default", [], 3, 1000000, 4), ("dense", DENSE, 3, 1000000, 4),
            ("default sites", [], 3, 10000000, 0), ("dense sites", DENSE, 3, 1000000, 0)]

    def test_bcftools_norm_finds_every_ref_right_and_nothing_to_move_or_trim(self):
        references = {}
        for name, options, chromosomes, length, samples in self.SETS:
            with self.subTest(set=name):
                if (chromosomes, length) not in references:
                    references[(chromosomes, length)] = self.write(f"ref{length}.fa",
                                                                   genome("reference", chromosomes, length))
                reference = references[(chromosomes, length)]
                vcf = self.write("v.vcf", genome(*options, "variants", chromosomes, length, samples))
                run(["bcftools", "norm", "-f", reference, "--check-ref", "e", "-o", "/dev/null", vcf])
                normalized, said = run(["bcftools", "norm", "-f", reference, vcf])
                written, _ = run(["bcftools", "view", vcf])
                count = len(records(written))
                self.assertIn(f"Lines   total/split/realigned/skipped:\t{count}/0/0/0", said)
                self.assertEqual(records(normalized), records(written))
                # The check has indels to look at, of more than one letter.
                lengths = [abs(len(r[3]) - len(r[4])) for r in records(written)]
                self.assertGreater(sum(n > 1 for n in lengths), 10)

    def test_bcf_index_and_tabix_return_every_record_of_each_chromosome(self):
        for name, options, chromosomes, length, samples in self.SETS[:2]:
            with self.subTest(set=name):
                data = genome(*options, "variants", chromosomes, length, samples)
                vcf = self.write("v.vcf", data)
                per_chromosome = [sum(1 for r in records(data.decode()) if r[0] == f"chr{c}")
                                  for c in range(1, chromosomes + 1)]
                self.assertTrue(all(n > 0 for n in per_chromosome), per_chromosome)
                run(["bcftools", "view", "-Ob", "-o", self.path("v.bcf"), vcf])
                run(["bcftools", "index", "-f", self.path("v.bcf")])
                compressed = self.path("v.vcf.gz")
                with open(compressed, "wb") as f:
                    f.write(subprocess.run(["bgzip", "-c"], input=data, stdout=subprocess.PIPE, check=True).stdout)
                run(["tabix", "-f", "-p", "vcf", compressed])
                for c, expected in enumerate(per_chromosome, 1):
                    out, _ = run(["bcftools", "view", "-H", "-r", f"chr{c}", self.path("v.bcf")])
                    self.assertEqual(len(records(out)), expected, f"bcftools -r chr{c}")
                    out, _ = run(["tabix", compressed, f"chr{c}"])
                    self.assertEqual(len(records(out)), expected, f"tabix chr{c}")

    def test_bcftools_stats_transitions_are_twice_transversions(self):
        for name, options, chromosomes, length, samples in self.SETS:
            with self.subTest(set=name):
                out, _ = run(["bcftools", "stats", self.write("v.vcf", genome(*options, "variants", chromosomes,
                                                                                 length, samples))])
                tstv = [line.split("\t") for line in out.split("\n") if line.startswith("TSTV\t")][0]
                transitions, transversions = int(tstv[2]), int(tstv[3])
                self.assertGreater(transitions + transversions, 500)
                self.assertTrue(1.8 <= transitions / transversions <= 2.3, tstv)

    def test_a_samples_genotypes_are_the_same_whatever_the_number_of_samples(self):
        for name, options in [("default", []), ("dense", DENSE)]:
            with self.subTest(set=name):
                def rows(samples):
                    out, _ = run(["bcftools", "query", "-f", "%CHROM\t%POS\t%REF\t%ALT\t%INFO/AF[\t%GT]\n",
                                  self.write(f"v{samples}.vcf", genome(*options, "variants", 3, 1000000, samples))])
                    table = {(r[0], int(r[1])): r[2:] for r in (line.split("\t") for line in out.strip().split("\n"))}
                    self.assertEqual(len(table), out.count("\n"), "two records at one position")
                    return table

                sites, one, four = rows(0), rows(1), rows(4)
                # The written records are the sites that a written sample carries.
                for table, samples in ((one, 1), (four, 4)):
                    for position, row in table.items():
                        self.assertEqual(row[:3], sites[position], position)
                        self.assertTrue(any(gt != "0|0" for gt in row[3:]), position)
                        self.assertEqual(len(row), 3 + samples)
                carried = {position: row[3] for position, row in four.items() if row[3] != "0|0"}
                self.assertGreater(len(carried), 100)
                self.assertEqual({position: row[3] for position, row in one.items()}, carried)
                self.assertTrue(all(re.fullmatch(r"[01]\|[01]", gt) for row in four.values() for gt in row[3:]))


class Picard(WorkingDirectory):
    def picard(self, tool, *arguments):
        done = subprocess.run(["PicardCommandLine", tool, *arguments, *PICARD_OPTIONS], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=self.directory.name)
        said = done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")
        self.assertEqual(done.returncode, 0, f"{tool}: {said}")
        self.assertEqual(PICARD_COMPLAINT.findall(said), [], said)

    def test_create_sequence_dictionary_then_sort_vcf_by_it(self):
        reference = self.write("ref.fa", genome("reference", 3, 1000000))
        self.picard("CreateSequenceDictionary", f"R={reference}", "O=ref.dict")
        samtools, _ = run(["samtools", "dict", reference])

        def sequences(dictionary):
            return [re.findall(r"\t(SN:\S+|LN:\S+|M5:\S+)", line) for line in dictionary.split("\n")
                    if line.startswith("@SQ")]

        with open(self.path("ref.dict")) as f:
            self.assertEqual(sequences(f.read()), sequences(samtools))
        first = self.write("default.vcf", genome("variants", 3, 1000000, 4))
        second = self.write("dense.vcf", genome(*DENSE, "variants", 3, 1000000, 4))
        for vcf in (first, second):
            self.picard("SortVcf", f"I={vcf}", f"O={vcf}.sorted.vcf", f"SEQUENCE_DICTIONARY={self.path('ref.dict')}")
            with open(vcf) as f:
                written = records(f.read())
            with open(vcf + ".sorted.vcf") as f:
                resorted = records(f.read())
            # The records were in order already: sorting leaves each where it was.
            key = [0, 1, 3, 4]
            self.assertEqual([[r[i] for i in key] + r[9:] for r in resorted],
                             [[r[i] for i in key] + r[9:] for r in written])


class SitesFiles(WorkingDirectory):
    # (name, options, chromosomes, length, rate, indel fraction)
    FILES = [("default", [], 3, 10000000, 0.001, 0.1), ("dense", DENSE, 3, 1000000, 0.01, 0.5)]

    def sites(self, options, chromosomes, length):
        out, _ = run(["bcftools", "query", "-f", "%REF\t%ALT\n",
                      self.write("sites.vcf", genome(*options, "variants", chromosomes, length, 0))])
        return [line.split("\t") for line in out.strip().split("\n")]

    def test_site_and_indel_counts_follow_the_rates(self):
        for name, options, chromosomes, length, rate, fraction in self.FILES:
            with self.subTest(file=name):
                sites = self.sites(options, chromosomes, length)
                letters = chromosomes * length
                insertions = sum(len(alt) > len(ref) for ref, alt in sites)
                deletions = sum(len(alt) < len(ref) for ref, alt in sites)
                self.assertLess(abs(len(sites) - rate * letters), 0.1 * rate * letters, len(sites))
                indels = insertions + deletions
                self.assertLess(abs(indels - rate * fraction * letters), 0.1 * rate * fraction * letters, indels)
                # Half insertions, half deletions.
                self.assertLess(abs(insertions - deletions), 0.1 * indels, (insertions, deletions))
                snvs = [(ref, alt) for ref, alt in sites if len(ref) == len(alt)]
                self.assertTrue(all(len(ref) == 1 and ref != alt for ref, alt in snvs))

    def test_indel_lengths_are_1_to_10_and_shorter_ones_more_frequent(self):
        for name, options, chromosomes, length, _, _ in self.FILES:
            with self.subTest(file=name):
                sites = self.sites(options, chromosomes, length)
                lengths = [abs(len(ref) - len(alt)) for ref, alt in sites if len(ref) != len(alt)]
                self.assertEqual(set(lengths), set(range(1, 11)))
                counts = [lengths.count(n) for n in range(1, 11)]
                # 1 to 4 strictly fewer each time; from there on the counts are
                # small, and each may exceed the one before only by chance, by
                # less than three standard deviations of the difference.
                self.assertTrue(all(a > b for a, b in zip(counts[:4], counts[1:4])), counts)
                for n in range(4, 10):
                    self.assertLessEqual(counts[n], counts[n - 1] + 3 * math.sqrt(counts[n] + counts[n - 1]),
                                         counts)
                # Each length near its weight: within five standard deviations.
                for n, weight in enumerate(INDEL_WEIGHTS):
                    expected = len(lengths) * weight / 1000
                    self.assertLess(abs(counts[n] - expected), 5 * math.sqrt(expected), (n + 1, counts))


class EmptyCounts(WorkingDirectory):
    def test_no_chromosomes_is_an_empty_reference(self):
        self.assertEqual(genome("reference", 0, 100), b"")

    def test_truth_sets_without_records_are_read_by_bcftools(self):
        # (arguments, the ##contig lines, samples)
        for arguments, contigs, samples in [
                (["variants", 2, 0, 3], ["##contig=<ID=chr1>", "##contig=<ID=chr2>"], 3),
                # Too short for a site away from both ends.
                (["variants", 1, 15, 2], ["##contig=<ID=chr1,length=15>"], 2),
                (["variants", 0, 100, 1], [], 1),
                (["variants", 2, 0, 0], ["##contig=<ID=chr1>", "##contig=<ID=chr2>"], 0)]:
            with self.subTest(arguments=arguments):
                data = genome(*arguments).decode()
                lines = data.strip().split("\n")
                self.assertTrue(all(line.startswith("#") for line in lines), lines)
                self.assertEqual([line for line in lines if line.startswith("##contig")], contigs)
                self.assertEqual(lines[-1].count("\t"), 7 + (samples + 1 if samples else 0))
                vcf = self.write("v.vcf", data.encode())
                header, said = run(["bcftools", "view", "-h", vcf])
                self.assertEqual(said, "")
                self.assertEqual([line for line in header.split("\n") if line.startswith("##contig")], contigs)
                names, _ = run(["bcftools", "query", "-l", vcf])
                self.assertEqual(names.split(), [f"sample{s}" for s in range(1, samples + 1)])
                run(["bcftools", "view", "-Ob", "-o", self.path("v.bcf"), vcf])
                run(["bcftools", "index", "-f", self.path("v.bcf")])
                out, _ = run(["bcftools", "view", "-H", self.path("v.bcf")])
                self.assertEqual(out, "")


if __name__ == "__main__":
    main()
