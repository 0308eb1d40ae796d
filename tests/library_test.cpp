// What a library and an instrument add to reads: the options that ask for
// it, the levels of binned qualities, and reads that are still made alone,
// so that shards join to the whole and names lead to the same reads.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "genome/library.hpp"
#include "program.hpp"
#include "support.hpp"

namespace {

const std::vector<std::string> EVERY_OPTION = {"--adapters", "truseq", "--duplicates", "0.3", "--n-rate", "0.02",
                                               "--quality-bins", "4", "--indel-error-rate", "0.01"};

TEST(LibraryCommandLine, BadValuesAreUsageErrorsNamingTheOption) {
    const std::string ADAPTERS = "not truseq or R1SEQ,R2SEQ of 1 to 64 letters A, C, G or T each";
    const struct {
        std::string option, value, complaint;
    } cases[] = {
        {"--adapters", "", ADAPTERS},
        {"--adapters", "TruSeq", ADAPTERS},
        {"--adapters", "ACGT", ADAPTERS},
        {"--adapters", "ACGT,", ADAPTERS},
        {"--adapters", ",ACGT", ADAPTERS},
        {"--adapters", "ACGN,ACGT", ADAPTERS},
        {"--adapters", "ACGT,AC,GT", ADAPTERS},
        {"--adapters", "A," + std::string(65, 'C'), ADAPTERS},
        {"--duplicates", "0.95", "not a decimal number from 0 to 0.9, 0 or at least 2^-32"},
        {"--duplicates", "-0.1", "not a decimal number from 0 to 0.9, 0 or at least 2^-32"},
        {"--duplicates", "1e-10", "not a decimal number from 0 to 0.9, 0 or at least 2^-32"},
        {"--n-rate", "0.11", "not a decimal number from 0 to 0.1, 0 or at least 2^-24"},
        {"--n-rate", "x", "not a decimal number from 0 to 0.1, 0 or at least 2^-24"},
        {"--n-rate", "1e-8", "not a decimal number from 0 to 0.1, 0 or at least 2^-24"},
        {"--indel-error-rate", "0.02", "not a decimal number from 0 to 0.01, 0 or at least 2^-23"},
        {"--indel-error-rate", "1e-7", "not a decimal number from 0 to 0.01, 0 or at least 2^-23"},
        {"--quality-bins", "2", "not 4 or 8"},
        {"--quality-bins", "08", "not 4 or 8"},
        {"--quality-bins", "", "not 4 or 8"},
    };
    for (const auto& c : cases) {
        for (const std::string keyword : {"reads", "alignments"}) {
            program_run run = run_program({c.option, c.value, keyword, "1", "1000", "10", "100"});
            EXPECT_EQ(run.status, 64) << c.option << " " << c.value;
            EXPECT_EQ(run.err, "mockseqs: " + c.option + ": " + c.complaint + ": '" + c.value + "'\n" + GENOME_USAGE)
                << c.option << " " << c.value;
            EXPECT_EQ(run.out, "");
        }
    }
    // Taken by the genome keywords only, like every option of reads.
    EXPECT_EQ(run_program({"--n-rate", "0.01", "fastq", "1", "10"}).err,
              "mockseqs: --n-rate: taken by the genome keywords only (reference, variants, reads, alignments)\n" + GENOME_USAGE);
    // With adapters, fragments and chromosomes may be shorter than a read.
    const std::vector<std::vector<std::string>> allowed = {
        {"--adapters", "truseq", "--paired", "--insert-size", "50", "reads", "1", "1000", "10", "100"},
        {"--adapters", "acgt,TTTT", "--paired", "--insert-size", "0", "--insert-sd", "0", "alignments", "1", "1000", "10", "100"},
        {"--adapters", "truseq", "reads", "1", "60", "10", "100"},
        {"--duplicates", "0.9", "--n-rate", "0.1", "--indel-error-rate", "0.01", "--quality-bins", "8", "reads", "1", "1000",
         "10", "100"},
    };
    for (const auto& arguments : allowed) {
        program_run run = run_program(arguments);
        EXPECT_EQ(run.status, 0) << arguments[1] << " " << run.err;
        EXPECT_EQ(lines_of(run.out).size() % 4, 0u);
    }
    EXPECT_EQ(run_program({"--paired", "--insert-size", "50", "reads", "1", "1000", "10", "100"}).err,
              "mockseqs: --insert-size: below the read length\n" + GENOME_USAGE);
}

// The levels of binned qualities, each quality's bin as instruments write it.
TEST(QualityBins, EachQualityInItsLevel) {
    const struct {
        int bins, from, to, written;
    } levels[] = {
        {4, 2, 2, 2},   {4, 3, 14, 12},  {4, 15, 30, 23}, {4, 31, 41, 37}, {8, 2, 2, 2},    {8, 3, 9, 6},
        {8, 10, 19, 15}, {8, 20, 24, 22}, {8, 25, 29, 27}, {8, 30, 34, 33}, {8, 35, 39, 37}, {8, 40, 41, 40},
    };
    library lib;
    for (int bins : {4, 8}) {
        lib.bins = bins;
        // Every quality at every place of a read long enough for every way
        // through, with room past it.
        for (std::uint64_t length : {1, 31, 32, 33, 150, 1000}) {
            std::string qualities(length + 32, '!');
            for (std::uint64_t i = 0; i < length; ++i) qualities[i] = static_cast<char>('!' + 2 + (i * 7 + length) % 40);
            const std::string before = qualities;
            bin_qualities(lib, qualities.data(), length);
            for (std::uint64_t i = 0; i < length; ++i) {
                const int q = before[i] - '!';
                int expected = -1;
                for (const auto& l : levels)
                    if (l.bins == bins && q >= l.from && q <= l.to) expected = l.written;
                ASSERT_EQ(qualities[i] - '!', expected) << bins << " " << q << " " << length << " " << i;
            }
        }
    }
}

// Reads with every option are still made alone: shards of reads and of
// alignments join to the whole, on the genome's own and with its reads
// from the reference itself.
TEST(LibraryShards, ConcatenatedAreTheWhole) {
    for (std::string keyword : {"reads", "alignments"}) {
        for (std::vector<std::string> options : {std::vector<std::string>{"--paired", "--insert-size", "120"}, {},
                                                 {"--mate", "2", "--sample", "0"}}) {
            std::vector<std::string> whole_command = options;
            whole_command.insert(whole_command.end(), EVERY_OPTION.begin(), EVERY_OPTION.end());
            whole_command.insert(whole_command.end(),
                                 {"--variant-rate", "0.02", "--indel-fraction", "0.5", keyword, "2", "60000", "4000", "90"});
            const std::string whole = output_of(whole_command);
            ASSERT_FALSE(whole.empty());
            for (int shards : {3, 7}) {
                EXPECT_EQ(joined_shards(whole_command, shards), whole) << keyword << " " << shards << " " << options.size();
            }
        }
    }
}

// Each option changes the reads it asks for, and --mate 1 and --mate 2 are
// still the halves of --paired.
TEST(LibraryReads, EachOptionChangesTheReadsAndMatesAreTheHalves) {
    const std::vector<std::string> shape = {"--variant-rate", "0.01", "--indel-fraction", "0.5", "--insert-size", "140",
                                            "reads", "1", "50000", "3000", "100"};
    auto with = [&](std::vector<std::string> options) {
        options.insert(options.end(), shape.begin(), shape.end());
        return options;
    };
    const std::string plain = output_of(with({"--paired"}));
    std::set<std::string> seen = {plain};
    for (std::size_t k = 0; k < EVERY_OPTION.size(); k += 2)
        EXPECT_TRUE(seen.insert(output_of(with({"--paired", EVERY_OPTION[k], EVERY_OPTION[k + 1]}))).second) << EVERY_OPTION[k];
    std::vector<std::string> every = EVERY_OPTION;
    every.push_back("--paired");
    const std::vector<std::string> paired = lines_of(output_of(with(every)));
    every.back() = "--mate";
    every.push_back("1");
    const std::vector<std::string> first = lines_of(output_of(with(every)));
    every.back() = "2";
    const std::vector<std::string> second = lines_of(output_of(with(every)));
    ASSERT_EQ(paired.size(), 2 * first.size());
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t record = 0; record < first.size() / 4; ++record)
        for (std::size_t line = 0; line < 4; ++line) {
            EXPECT_EQ(paired[8 * record + line], first[4 * record + line]);
            EXPECT_EQ(paired[8 * record + 4 + line], second[4 * record + line]);
        }
}

}  // namespace
