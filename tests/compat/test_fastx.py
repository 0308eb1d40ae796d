"""FASTA and FASTQ output read by Biopython and seqkit."""

from common import WorkingDirectory, main, mockseqs, require, run

require(tools=["seqkit"], modules=["Bio"])

from Bio import SeqIO  # noqa: E402


class Biopython(WorkingDirectory):
    def test_fasta_records_names_and_lengths(self):
        path = self.write("reads.fa", mockseqs("fasta", 500, 150))
        records = list(SeqIO.parse(path, "fasta"))
        self.assertEqual(len(records), 500)
        for i, record in enumerate(records):
            self.assertEqual(record.id, f"mockseqs{i}")
            self.assertEqual(len(record.seq), 150)
            self.assertLessEqual(set(str(record.seq)), set("ACGT"))

    def test_fastq_qualities_decode_as_phred33_in_their_ranges(self):
        for length in (151, 5, 4, 1):
            path = self.write("reads.fq", mockseqs("fastq", 300, length))
            records = list(SeqIO.parse(path, "fastq"))
            self.assertEqual(len(records), 300)
            for i, record in enumerate(records):
                self.assertEqual(record.id, f"mockseqs{i}")
                self.assertEqual(len(record.seq), length)
                quality = record.letter_annotations["phred_quality"]
                self.assertEqual(len(quality), length)
                body = max(length - 4, 0)
                self.assertTrue(all(25 <= q <= 39 for q in quality[:body]), quality)
                self.assertTrue(all(15 <= q <= 39 for q in quality[body:]), quality)

    def test_zero_length_records(self):
        fasta = list(SeqIO.parse(self.write("empty.fa", mockseqs("fasta", 3, 0)), "fasta"))
        fastq = list(SeqIO.parse(self.write("empty.fq", mockseqs("fastq", 3, 0)), "fastq"))
        self.assertEqual([r.id for r in fasta], ["mockseqs0", "mockseqs1", "mockseqs2"])
        self.assertEqual([len(r.seq) for r in fastq], [0, 0, 0])


class Seqkit(WorkingDirectory):
    def stats(self, path):
        out, _ = run(["seqkit", "stats", "-T", path])
        header, values = out.strip().split("\n")
        return dict(zip(header.split("\t"), values.split("\t")))

    def test_stats_count_every_record_and_letter(self):
        for fmt, kind in (("fasta", "FASTA"), ("fastq", "FASTQ")):
            stats = self.stats(self.write("reads", mockseqs(fmt, 2000, 101)))
            self.assertEqual(stats["format"], kind)
            self.assertEqual(stats["type"], "DNA")
            self.assertEqual(stats["num_seqs"], "2000")
            self.assertEqual(stats["sum_len"], str(2000 * 101))
            self.assertEqual((stats["min_len"], stats["max_len"]), ("101", "101"))

    def test_names_and_lengths(self):
        out, _ = run(["seqkit", "fx2tab", "-n", "-l", self.write("reads.fq", mockseqs("fastq", 50, 33))])
        rows = [line.split("\t") for line in out.strip().split("\n")]
        self.assertEqual([r[0].strip() for r in rows], [f"mockseqs{i}" for i in range(50)])
        self.assertEqual({r[1].strip() for r in rows}, {"33"})

    def test_qualities_in_the_documented_range(self):
        out, _ = run(["seqkit", "fx2tab", "-n", "-q", self.write("reads.fq", mockseqs("fastq", 200, 60))])
        for row in out.strip().split("\n"):
            average = float(row.split("\t")[-1])
            self.assertTrue(15 <= average <= 39, row)


if __name__ == "__main__":
    main()
