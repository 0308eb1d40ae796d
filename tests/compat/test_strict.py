"""--strict output read by the strict readers: bcftools (BCF, index, norm,
sort, +fill-tags, query on FORMAT values), Picard (ValidateSamFile, SortSam,
SortVcf) and samtools, over several shapes, each without an error or a
warning."""

import re
import subprocess

from common import WorkingDirectory, main, mockseqs, require

require(tools=["bcftools", "samtools", "PicardCommandLine"])

# Lines in which a tool reports an error or a warning: htslib's [E::] and
# [W::], Picard's log levels and validation lines, Java exceptions.
COMPLAINT = re.compile(r"^\s*(\[[EW]::|ERROR|WARNING|Error|Warning)|Exception|error:|warning:", re.M)

# Picard's own notice that it has no reference to check NM tags against (the
# reads carry none), printed for every run without one.
NO_REFERENCE = "NM validation cannot be performed without the reference"

# Picard's native compression library is not packaged; the JDK's is used.
PICARD_OPTIONS = ["USE_JDK_DEFLATER=true", "USE_JDK_INFLATER=true"]

VCF_SHAPES = [(3, 2, 0), (2, 5000, 4), (1, 1, 3), (4, 300, 1), (2, 0, 2)]
SAM_SHAPES = [(3, 5, 100), (2, 3000, 150), (1, 2, 5000), (5, 1, 30), (2, 0, 50)]


class StrictReaders(WorkingDirectory):
    def quiet(self, command, allowed=()):
        """Runs a tool, which must succeed without an error or a warning."""
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.directory.name)
        said = done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")
        self.assertEqual(done.returncode, 0, f"{command}: {said}")
        complaints = [line for line in said.split("\n")
                      if COMPLAINT.search(line) and not any(a in line for a in allowed)]
        self.assertEqual(complaints, [], command)
        return done.stdout.decode()

    def picard(self, tool, *arguments, allowed=()):
        return self.quiet(["PicardCommandLine", tool, *arguments, *PICARD_OPTIONS], allowed)

    def test_bcftools_and_picard_take_vcf(self):
        for chromosomes, lines, samples in VCF_SHAPES:
            with self.subTest(shape=(chromosomes, lines, samples)):
                vcf = self.write("variants.vcf", mockseqs("--strict", "vcf", chromosomes, lines, samples, seed=7))
                self.quiet(["bcftools", "view", "-Ob", "-o", "variants.bcf", vcf])
                self.quiet(["bcftools", "index", "-f", "variants.bcf"])
                self.quiet(["bcftools", "norm", "-m", "-any", "-Ob", "-o", "split.bcf", "variants.bcf"])
                self.quiet(["bcftools", "norm", "-d", "exact", "-Ob", "-o", "unique.bcf", "variants.bcf"])
                self.quiet(["bcftools", "sort", "-Ob", "-o", "sorted.bcf", "variants.bcf"])
                self.quiet(["bcftools", "+fill-tags", "-Ob", "-o", "filled.bcf", "variants.bcf"])
                count = self.quiet(["bcftools", "view", "-H", "variants.bcf"]).count("\n")
                self.assertEqual(count, chromosomes * lines)
                if samples > 0:
                    self.quiet(["bcftools", "query", "-i", "FMT/DP>20", "-f", "%POS\\n", "-o", "deep.txt",
                                "variants.bcf"])
                self.picard("SortVcf", f"I={vcf}", "O=sorted.vcf")

    def test_picard_and_samtools_take_sam(self):
        for chromosomes, lines, length in SAM_SHAPES:
            with self.subTest(shape=(chromosomes, lines, length)):
                sam = self.write("reads.sam", mockseqs("--strict", "sam", chromosomes, lines, length, seed=7))
                report = self.picard("ValidateSamFile", f"I={sam}", "MODE=VERBOSE", "IGNORE=MISSING_TAG_NM",
                                     allowed=[NO_REFERENCE])
                self.assertIn("No errors found", report)
                self.picard("SortSam", f"I={sam}", "O=by-name.bam", "SORT_ORDER=queryname")
                self.quiet(["samtools", "view", "-b", "-o", "reads.bam", sam])
                self.quiet(["samtools", "index", "reads.bam"])
                count = self.quiet(["samtools", "view", "-c", "reads.bam"])
                self.assertEqual(int(count), chromosomes * lines)

    def test_without_strict_the_strict_readers_refuse(self):
        """The check is able to see a refusal: the default output fails where --strict passes."""
        vcf = self.write("plain.vcf", mockseqs("vcf", 2, 50, 2))
        done = subprocess.run(["bcftools", "norm", "-m", "-any", "-o", "/dev/null", vcf], capture_output=True)
        self.assertNotEqual(done.returncode, 0)
        sam = self.write("plain.sam", mockseqs("sam", 2, 5, 100))
        done = subprocess.run(["PicardCommandLine", "ValidateSamFile", f"I={sam}", "MODE=VERBOSE",
                               "IGNORE=MISSING_TAG_NM", *PICARD_OPTIONS], capture_output=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(b"MISSING_READ_GROUP", done.stdout)


if __name__ == "__main__":
    main()
