// Runs that write a great deal, kept out of the sanitizer build's test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "program.hpp"

namespace {

TEST(ChromosomeLoops, EndAfterChromosome4294967295) {
    // 2^32 - 1 "@SQ" lines, about 110 GB: the run ends only if the loop does
    // not wrap round to chromosome 0.
    program_run run = run_program({"sam", "4294967295", "0", "1"}, {.where = standard_output::null_device});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

TEST(GenomeReference, AChromosomeOf5000000000LettersGoesOnPastLetter2To32) {
    // Read as it comes and never held whole: the layout line by line, the
    // letters, and two windows of 1,000,000 letters, from letter 0 and from
    // letter 2^32, where a 32-bit place would start the chromosome again.
    constexpr std::uint64_t length = 5000000000;
    constexpr std::uint64_t far = std::uint64_t{1} << 32;
    constexpr std::size_t window = 1000000;
    const std::string command = std::string("'") + MOCKSEQS_BINARY + "' reference 1 5000000000";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::array<bool, 256> letter{};
    for (unsigned char c : std::string("ACGT")) letter[c] = true;
    std::string header, first, later;
    bool in_header = true;
    std::uint64_t letters = 0, others = 0, lines = 0, short_lines = 0, column = 0, last_line = 0;
    std::vector<char> chunk(1 << 20);
    for (std::size_t n; (n = fread(chunk.data(), 1, chunk.size(), out)) > 0;) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(chunk[i]);
            if (in_header) {
                header.push_back(static_cast<char>(c));
                in_header = c != '\n' && header.size() < 100;
            } else if (c == '\n') {
                ++lines;
                short_lines += column != 60;
                last_line = column;
                column = 0;
            } else {
                others += !letter[c];
                if (letters < window) first.push_back(static_cast<char>(c));
                if (letters >= far && letters < far + window) later.push_back(static_cast<char>(c));
                ++letters;
                ++column;
            }
        }
    }
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(header, ">chr1\n");
    EXPECT_EQ(letters, length);
    EXPECT_EQ(others, 0u);
    EXPECT_EQ(lines, 83333334u);
    EXPECT_EQ(short_lines, 1u);
    EXPECT_EQ(last_line, 20u);
    EXPECT_EQ(column, 0u) << "the last line has no newline";
    ASSERT_EQ(first.size(), window);
    ASSERT_EQ(later.size(), window);
    // A copy would agree everywhere, another stretch at about a quarter of places.
    std::size_t same = 0;
    for (std::size_t i = 0; i < window; ++i) same += first[i] == later[i];
    EXPECT_LT(same, window * 3 / 10);
    for (char base : std::string("ACGT")) {
        const auto count = static_cast<std::size_t>(std::count(later.begin(), later.end(), base));
        EXPECT_GT(count, window * 24 / 100) << base;
        EXPECT_LT(count, window * 26 / 100) << base;
    }
}

// 3,000,000 records on 100 chromosomes of 500 letters, in 1,000 parts: about
// 1.2 GB, read as it comes from the whole and from the parts one after
// another, and compared as it comes.
TEST(Shards, AThousandPartsOfSmallChromosomesAtHighDepthAreTheWhole) {
    const std::string arguments = " alignments 100 500 3000000 150";
    const std::string binary = std::string("'") + MOCKSEQS_BINARY + "'";
    FILE* whole = popen((binary + arguments).c_str(), "r");
    FILE* parts = popen(("for i in $(seq 1 1000); do " + binary + " --shard $i/1000" + arguments + " || exit 1; done").c_str(), "r");
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(parts, nullptr);
    std::vector<char> a(1 << 20), b(1 << 20);
    std::uint64_t bytes = 0, newlines = 0, header_lines = 0;
    bool same = true, line_start = true;
    for (std::size_t n; (n = fread(a.data(), 1, a.size(), whole)) > 0;) {
        const std::size_t m = fread(b.data(), 1, n, parts);
        same = same && m == n && std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
        for (std::size_t i = 0; i < n; ++i) {
            header_lines += line_start && a[i] == '@';
            line_start = a[i] == '\n';
            newlines += line_start;
        }
        bytes += n;
    }
    EXPECT_EQ(fgetc(parts), EOF) << "the parts are longer than the whole";
    EXPECT_EQ(pclose(whole), 0);
    EXPECT_EQ(pclose(parts), 0);
    EXPECT_TRUE(same) << "the parts differ from the whole within its " << bytes << " bytes";
    EXPECT_EQ(newlines - header_lines, 3000000u);
}

}  // namespace
