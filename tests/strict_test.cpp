// --strict: the header lines that strict readers ask for, and records that
// are those of the same run without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program.hpp"
#include "support.hpp"

namespace {

// Checks what --strict changes in the program's output and what it must leave alone. The tests run
// the program through run_program, and split_header sorts the lines into header and records by
// their first character. Headers are then compared with literal text, reference lengths with the
// reads placed on them, and records with those of a run that differs only in the option. The last
// tests cover lengths at the edge of 64 bits and the formats without a header.
struct split_output {
    std::vector<std::string> header;
    std::vector<std::string> records;
};

// A line counts as header by its first character alone, wherever it stands. That suits VCF and SAM
// output, but a name prefix starting with '@' or '#' would turn SAM records into header lines, and
// FASTQ records start with '@' as well.
split_output split_header(const std::string& text) {
    split_output parts;
    for (const std::string& line : lines_of(text)) {
        if (line.starts_with("#") || line.starts_with("@")) {
            parts.header.push_back(line);
        } else {
            parts.records.push_back(line);
        }
    }
    return parts;
}

// For runs that must succeed silently. The checks are EXPECT because the ASSERT macros return
// without a value and do not compile in a function that returns one; after a failure the caller
// still gets the lines.
std::vector<std::string> run_lines(const std::vector<std::string>& arguments) {
    program_run run = run_program(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    return lines_of(run.out);
}

TEST(Strict, VcfHeader) {
    EXPECT_EQ(split_header(run_program({"--strict", "--seed", "5", "vcf", "2", "3", "2"}).out).header,
              (std::vector<std::string>{
                  "##fileformat=VCFv4.3",
                  "##source=mockseqs",
                  "##contig=<ID=chr1,length=3000>",
                  "##contig=<ID=chr2,length=3000>",
                  "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">",
                  "##FORMAT=<ID=AD,Number=R,Type=Integer,Description=\"Read depth of each allele\">",
                  "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Read depth\">",
                  "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tsample1\tsample2",
              }));
    // Without samples there are no FORMAT keys; without lines no length.
    EXPECT_EQ(run_lines({"--strict", "vcf", "2", "0", "0"}),
              (std::vector<std::string>{"##fileformat=VCFv4.3", "##source=mockseqs", "##contig=<ID=chr1>",
                                        "##contig=<ID=chr2>", "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO"}));
}

TEST(Strict, SamHeader) {
    // The name prefix supplies both ID and SM of the read group, while the program line keeps
    // mockseqs as its ID. CL repeats the arguments as given, so a change to the command here needs
    // the same change in the expected text.
    EXPECT_EQ(split_header(run_program({"--strict", "--seed", "5", "--name-prefix", "r", "sam", "2", "2", "5"}).out).header,
              (std::vector<std::string>{
                  "@HD\tVN:1.6\tSO:coordinate",
                  "@SQ\tSN:chr1\tLN:2002",  // 999 × 2 + 5 - 1: where the last read could end
                  "@SQ\tSN:chr2\tLN:2002",
                  "@RG\tID:r\tSM:r\tPL:ILLUMINA",
                  "@PG\tID:mockseqs\tPN:mockseqs\tVN:" MOCKSEQS_VERSION
                  "\tCL:mockseqs --strict --seed 5 --name-prefix r sam 2 2 5",
              }));
    EXPECT_EQ(run_lines({"--strict", "sam", "1", "0", "0"}),
              (std::vector<std::string>{
                  "@HD\tVN:1.6\tSO:coordinate",
                  "@SQ\tSN:chr1\tLN:1",
                  "@RG\tID:mockseqs\tSM:mockseqs\tPL:ILLUMINA",
                  "@PG\tID:mockseqs\tPN:mockseqs\tVN:" MOCKSEQS_VERSION "\tCL:mockseqs --strict sam 1 0 0",
              }));
    // Counts may begin with white space; the program line stays one line.
    auto lines = run_lines({"--strict", "sam", "\t1", "\n0", " 0"});
    ASSERT_EQ(lines.size(), 4u);
    // Each double space is the separator followed by the argument's own leading white space, with
    // the tab and the newline turned into spaces. Left as they were, the tab would start a new
    // field and the newline a new line.
    EXPECT_EQ(lines[3], "@PG\tID:mockseqs\tPN:mockseqs\tVN:" MOCKSEQS_VERSION "\tCL:mockseqs --strict sam  1  0  0");
}

// Every read ends within its reference, which is still lines_per_chromosome × 1000 at least.
TEST(Strict, ReferencesHoldEveryRead) {
    // The shapes put either side of the length rule in charge. One read of 2500 needs 999 + 2500 -
    // 1 = 3498, well over 1 × 1000, whereas 2000 reads of 100 need only 1998099, so 2000 × 1000
    // decides. The seed makes the first running position 0.
    const std::vector<std::vector<std::string>> shapes = {
        {"sam", "3", "1", "2500"}, {"sam", "2", "4", "1200"}, {"sam", "2", "2000", "100"}, {"sam", "3", "1", "0"}};
    for (const auto& shape : shapes) {
        std::vector<std::string> arguments = {"--strict", "--seed", "1700003776"};
        arguments.insert(arguments.end(), shape.begin(), shape.end());
        split_output sam = split_header(run_program(arguments).out);
        // Overwritten by each @SQ line, so the records are held against the last length declared.
        // The third field is LN:length, and substr(3) drops its tag.
        std::uint64_t reference = 0;
        for (const std::string& line : sam.header)
            if (line.starts_with("@SQ")) reference = number(split(line, '\t')[2].substr(3));
        const std::uint64_t lines = number(shape[2]);
        // The template argument is needed because lines * 1000 and the literal 1 differ in type,
        // and std::max could not deduce a common one.
        EXPECT_GE(reference, std::max<std::uint64_t>(lines * 1000, 1));
        std::uint64_t furthest = 0;
        for (const std::string& record : sam.records) {
            auto fields = split(record, '\t');
            std::uint64_t length = fields[9] == "*" ? 0 : fields[9].size();
            // Positions count from 1, so a read ends at position + length - 1: 2500 bases from
            // position 1 end at 2500. An empty read, written as "*", takes off nothing and counts
            // as its position.
            furthest = std::max(furthest, number(fields[3]) + length - (length > 0));
        }
        EXPECT_LE(furthest, reference) << shape[1] << " " << shape[2] << " " << shape[3];
    }
}

// The records are those of the run without --strict; SAM's carry their read group.
TEST(Strict, RecordsAreThoseWithoutIt) {
    const std::vector<std::vector<std::string>> commands = {
        {"vcf", "3", "2000", "4"}, {"vcf", "2", "100", "0"}, {"sam", "3", "500", "100"}, {"sam", "2", "10", "0"},
        {"sam", "1", "3", "3000"}};
    for (const auto& command : commands) {
        for (const std::string prefix : {"mockseqs", "lane1."}) {
            std::vector<std::string> plain = {"--seed", "11", "--name-prefix", prefix};
            plain.insert(plain.end(), command.begin(), command.end());
            std::vector<std::string> strict = plain;
            // Only this option separates the two commands; seed and prefix are shared, so the same
            // records are due.
            strict.insert(strict.begin(), "--strict");
            auto with = split_header(run_program(strict).out).records;
            auto without = split_header(run_program(plain).out).records;
            // Must stop the test on a mismatch, since the loop below indexes both vectors by the
            // size of one.
            ASSERT_EQ(with.size(), without.size()) << command[0];
            // The read group is named after the prefix, so a SAM record under "lane1." must end in
            // a tab and RG:Z:lane1. while VCF records gain nothing.
            std::string tag = command[0] == "sam" ? "\tRG:Z:" + prefix : "";
            for (std::size_t i = 0; i < with.size(); ++i) ASSERT_EQ(with[i], without[i] + tag) << command[0] << " line " << i;
        }
    }
}

// The largest lengths that fit in 64 bits are declared as they are; without
// chromosomes no length is declared, so none can be too long.
TEST(Strict, TheLongestReferencesThatFit) {
    // The limit is 2^64 - 1 = 18446744073709551615. The second case reaches it as 999 +
    // 18446744073709550617 - 1. In the third, 999 × lines + length is exactly 2^64, and only the
    // final - 1 brings it back into range.
    const struct {
        std::vector<std::string> arguments;
        std::string start;
    } cases[] = {
        {{"--strict", "vcf", "1", "18446744073709551", "0"},
         "##fileformat=VCFv4.3\n##source=mockseqs\n##contig=<ID=chr1,length=18446744073709551000>\n"},
        {{"--strict", "sam", "1", "1", "18446744073709550617"},
         "@HD\tVN:1.6\tSO:coordinate\n@SQ\tSN:chr1\tLN:18446744073709551615\n"},
        {{"--strict", "sam", "1", "18446744073709551", "18446744073710167"},
         "@HD\tVN:1.6\tSO:coordinate\n@SQ\tSN:chr1\tLN:18446744073709551615\n"},
    };
    for (const auto& c : cases) {
        // These outputs are far too large to collect, so the pipe is closed early and only the
        // start is compared. The status is not checked, as the run cannot finish normally; each
        // expected start has to fit in the 200 bytes.
        program_run run = run_program(c.arguments, {.where = standard_output::pipe_read_then_closed, .pipe_bytes = 200});
        EXPECT_EQ(run.out.substr(0, c.start.size()), c.start) << c.arguments[1] << " " << c.arguments[4];
        EXPECT_EQ(run.err, "") << c.arguments[1] << " " << c.arguments[4];
    }
    // 18446744073709552 × 1000 is past the 64-bit limit, but 4294967296 chromosomes become 0 in 32
    // bits, so there is no contig to declare it for.
    EXPECT_EQ(run_lines({"--strict", "vcf", "4294967296", "18446744073709552", "0"}),
              (std::vector<std::string>{"##fileformat=VCFv4.3", "##source=mockseqs",
                                        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO"}));
}

TEST(Strict, FastaAndFastqHaveNoHeaderToChange) {
    // Whole outputs are compared, without split_header, which would take FASTQ name lines for a
    // header.
    for (const char* format : {"fasta", "fastq"})
        EXPECT_EQ(run_program({"--strict", format, "100", "50"}).out, run_program({format, "100", "50"}).out) << format;
}

}  // namespace
