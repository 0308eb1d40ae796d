// The SAM writer, run in-process with a fixed seed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support.hpp"

namespace {


// Drives the sam command inside the test process and checks the text it writes. A test hands
// arguments and a seed to run_in_process, which fixes the clock at that seed and captures the
// bytes; these are compared whole, or cut up with lines_of and split. Expected line indices follow
// from the layout: one @HD line, one @SQ line per chromosome, then the records. The seed is kept
// in a global, so runs must follow one another.
TEST(Sam, PropertiesOfALargerOutput) {
    const std::uint64_t reads_per_chromosome = 5000, length = 100;
    command_result run = run_in_process({"sam", "3", std::to_string(reads_per_chromosome), "100"}, 20241218);
    ASSERT_EQ(run.status, 0);
    auto lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 4 + 3 * reads_per_chromosome);
    EXPECT_EQ(lines[0], "@HD\tVN:1.6\tSO:coordinate");
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(lines[c], "@SQ\tSN:chr" + std::to_string(c) + "\tLN:5000000");

    std::uint64_t previous = 0;
    for (std::size_t i = 4; i < lines.size(); ++i) {
        auto f = split(lines[i], '\t');
        ASSERT_EQ(f.size(), 11u) << lines[i];
        // Records start at index 4, after @HD and three @SQ lines, so i = 4 holds serial 1. Index
        // 5003 is the last read of chromosome 1 and 5004 the first of chromosome 2, where the
        // position may drop again.
        std::uint64_t serial = i - 3;
        std::uint64_t chromosome = 1 + (i - 4) / reads_per_chromosome;
        bool first_of_chromosome = (i - 4) % reads_per_chromosome == 0;
        ASSERT_EQ(f[0], "mockseqs" + std::to_string(serial));
        ASSERT_EQ(f[1], "16");
        ASSERT_EQ(f[2], "chr" + std::to_string(chromosome));
        std::uint64_t position = number(f[3]);
        ASSERT_GE(position, 1u);
        // A read moves the running position on by at most 999, so 5000 reads stay within 4995001,
        // below the declared 5000000.
        ASSERT_LE(position, 999 * reads_per_chromosome + 1);
        if (!first_of_chromosome) {
            ASSERT_GE(position, previous) << lines[i];
        }
        previous = position;
        ASSERT_LT(number(f[4]), 40u);
        ASSERT_EQ(f[5], "100M");
        ASSERT_EQ(f[6], "*");
        ASSERT_EQ(f[7], "0");
        ASSERT_EQ(f[8], "0");
        ASSERT_EQ(f[9].size(), length);
        ASSERT_EQ(f[9].find_first_not_of("ACGT"), std::string::npos) << f[9];
        ASSERT_EQ(f[10].size(), length);
        for (std::size_t q = 0; q < length; ++q) {
            // Only the last four qualities, q = 96 to 99 here, may fall below ':'. The subtraction
            // is unsigned and would wrap for a length under 4.
            ASSERT_GE(f[10][q], q < length - 4 ? ':' : '0') << f[10];
            ASSERT_LE(f[10][q], 'H') << f[10];
        }
    }
}

TEST(Sam, GoldenOutputs) {
    expect_golden(run_in_process({"sam", "2", "3", "10"}, 1704067200).output, "sam_2_3_10_at_1704067200.sam");
    expect_golden(run_in_process({"sam", "2", "2", "8"}, SEED_WITH_POSITION_ZERO).output,
                  "sam_2_2_8_at_1700003776.sam");
    expect_golden(run_in_process({"sam", "2", "2", "0"}, 1704067200).output, "sam_2_2_0_at_1704067200.sam");
}

TEST(Sam, HeaderOnlyCases) {
    // 4294967296 is 2^32, which becomes 0 chromosomes in 32 bits and so gives the same lone @HD
    // line as "0". Chromosomes without reads are still declared, with length 0.
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"sam", "0", "10", "50"}, "@HD\tVN:1.6\tSO:coordinate\n"},
        {{"sam", "4294967296", "10", "50"}, "@HD\tVN:1.6\tSO:coordinate\n"},
        {{"sam", "2", "0", "50"}, "@HD\tVN:1.6\tSO:coordinate\n@SQ\tSN:chr1\tLN:0\n@SQ\tSN:chr2\tLN:0\n"},
    };
    for (const auto& c : cases) {
        command_result run = run_in_process(c.arguments, 1);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.out) << c.arguments[1] << " " << c.arguments[2];
    }
}

TEST(Sam, ReadsAreNumberedAcrossChromosomes) {
    command_result run = run_in_process({"sam", "2", "3", "4"}, 3);
    auto lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 9u);
    const char* expected[] = {"mockseqs1\t16\tchr1", "mockseqs2\t16\tchr1", "mockseqs3\t16\tchr1",
                              "mockseqs4\t16\tchr2", "mockseqs5\t16\tchr2", "mockseqs6\t16\tchr2"};
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Records begin at index 3, after @HD and two @SQ lines.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(lines[3 + i].rfind(expected[i], 0), 0u) << lines[3 + i];
}

TEST(Sam, ZeroLengthReadsHaveStarFields) {
    command_result run = run_in_process({"sam", "1", "3", "0"}, 3);
    auto lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        auto f = split(lines[i], '\t');
        ASSERT_EQ(f.size(), 11u) << lines[i];
        EXPECT_EQ(f[5], "0M");
        EXPECT_EQ(f[9], "*");
        EXPECT_EQ(f[10], "*");
    }
}

TEST(Sam, ChromosomeCountIsReducedTo32Bits) {
    // 4294967298 is 2^32 + 2, leaving 2 chromosomes: 3 header lines and 2 × 2 records make 7.
    command_result run = run_in_process({"sam", "4294967298", "2", "5"}, 3);
    auto lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "@SQ\tSN:chr1\tLN:2000");
    EXPECT_EQ(lines[2], "@SQ\tSN:chr2\tLN:2000");
    EXPECT_EQ(split(lines[6], '\t')[2], "chr2");
}

TEST(Sam, ARunningPositionOfZeroIsWrittenAsOne) {
    srandom(SEED_WITH_POSITION_ZERO);
    ASSERT_EQ(random() % 1000, 0) << "the seed no longer shows the case";
    command_result run = run_in_process({"sam", "1", "2", "5"}, SEED_WITH_POSITION_ZERO);
    auto lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(split(lines[2], '\t')[3], "1");
    // One step of at most 999 from a running position of 0 stays below 1000.
    EXPECT_LT(number(split(lines[3], '\t')[3]), 1000u) << "the running position kept its value of 0";
}

}  // namespace
