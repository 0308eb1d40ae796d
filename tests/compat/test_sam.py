"""SAM output read by samtools and pysam."""

from common import SEED_WITH_POSITION_ZERO, WorkingDirectory, main, mockseqs, require, run

require(tools=["samtools"], modules=["pysam"])

import pysam  # noqa: E402


class Samtools(WorkingDirectory):
    def bam(self, *arguments, seed=None):
        sam = self.write("reads.sam", mockseqs("sam", *arguments, **({"seed": seed} if seed else {})))
        bam = self.path("reads.bam")
        run(["samtools", "view", "-b", "-o", bam, sam])
        return bam

    def check_indexed_bam(self, chromosomes, reads, length, seed=None):
        bam = self.bam(chromosomes, reads, length, seed=seed)
        run(["samtools", "quickcheck", bam])
        # The output is coordinate-sorted as written, so it indexes without sorting.
        run(["samtools", "index", bam])
        flagstat, _ = run(["samtools", "flagstat", bam])
        total = chromosomes * reads
        self.assertIn(f"{total} + 0 in total", flagstat)
        self.assertIn(f"{total} + 0 mapped (100.00%", flagstat)
        for c in range(1, chromosomes + 1):
            count, _ = run(["samtools", "view", "-c", bam, f"chr{c}"])
            self.assertEqual(int(count), reads, f"chr{c}")
        return bam

    def test_converts_indexes_and_counts_every_read_as_mapped(self):
        self.check_indexed_bam(3, 2000, 100)

    def test_a_first_read_at_position_zero_is_written_at_one(self):
        bam = self.check_indexed_bam(2, 500, 50, seed=SEED_WITH_POSITION_ZERO)
        first, _ = run(["samtools", "view", bam, "chr1"])
        fields = first.split("\n")[0].split("\t")
        self.assertEqual((fields[0], fields[1], fields[3]), ("mockseqs1", "16", "1"))

    def test_zero_length_reads_are_accepted(self):
        bam = self.check_indexed_bam(2, 100, 0)
        out, _ = run(["samtools", "view", bam])
        for line in out.strip().split("\n"):
            fields = line.split("\t")
            self.assertEqual((fields[5], fields[9], fields[10]), ("0M", "*", "*"))

    def test_reads_may_run_past_the_reference_end(self):
        # With one read per chromosome LN is 1000, and a 100M read may start at 999.
        sam = mockseqs("sam", 50, 1, 100)
        ends = [int(line.split(b"\t")[3]) + 99 for line in sam.split(b"\n") if line and not line.startswith(b"@")]
        self.assertTrue(any(end > 1000 for end in ends), "no read ran past LN this time")
        self.check_indexed_bam(50, 1, 100)


class Pysam(WorkingDirectory):
    def test_every_record_has_the_expected_fields(self):
        chromosomes, reads, length = 2, 1500, 76
        sam = mockseqs("sam", chromosomes, reads, length)
        lines = [l.split("\t") for l in sam.decode().strip().split("\n") if not l.startswith("@")]
        records = list(pysam.AlignmentFile(self.write("reads.sam", sam)))
        self.assertEqual(len(records), chromosomes * reads)
        for serial, (record, fields) in enumerate(zip(records, lines), start=1):
            self.assertEqual(record.query_name, f"mockseqs{serial}")
            self.assertEqual(record.flag, 16)
            self.assertTrue(record.is_reverse and not record.is_unmapped)
            self.assertEqual(record.reference_name, f"chr{(serial - 1) // reads + 1}")
            self.assertEqual(record.reference_start, int(fields[3]) - 1)
            self.assertGreaterEqual(record.reference_start, 0)
            self.assertLess(record.mapping_quality, 40)
            self.assertEqual(record.cigarstring, f"{length}M")
            self.assertIsNone(record.next_reference_name)
            self.assertEqual((record.next_reference_start, record.template_length), (-1, 0))
            self.assertEqual(record.query_sequence, fields[9])
            quality = list(record.query_qualities)
            self.assertEqual(len(quality), length)
            self.assertTrue(all(25 <= q <= 39 for q in quality[:-4]), quality)
            self.assertTrue(all(15 <= q <= 39 for q in quality[-4:]), quality)
        header = pysam.AlignmentFile(self.path("reads.sam")).header.to_dict()
        self.assertEqual(header["HD"], {"VN": "1.6", "SO": "coordinate"})
        self.assertEqual(header["SQ"], [{"SN": f"chr{c}", "LN": reads * 1000} for c in (1, 2)])

    def test_zero_length_reads(self):
        records = list(pysam.AlignmentFile(self.write("reads.sam", mockseqs("sam", 1, 3, 0))))
        self.assertEqual([r.cigarstring for r in records], ["0M"] * 3)
        self.assertEqual([r.query_sequence for r in records], [None] * 3)


if __name__ == "__main__":
    main()
