// Reads drawn from a sample's genome: the fragments they come from, their
// order, their qualities, and the command line that asks for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "genome/fragments.hpp"
#include "genome/sequencing.hpp"
#include "program.hpp"
#include "support.hpp"

namespace {

// Records and fragments are matched one to one, and back.
TEST(ReadOrder, ABijectionOfTheFragmentNumbers) {
    const genome g = make_genome(1, 1, 100000, 0.001, 0.1);
    for (std::uint64_t fragments : {1u, 2u, 3u, 17u, 255u, 256u, 1000u, 65537u}) {
        const read_plan plan = make_read_plan(g, 5, fragments, 100, true, 1, 300, 30);
        std::vector<bool> seen(fragments);
        std::uint64_t in_place = 0;
        for (std::uint64_t record = 0; record < fragments; ++record) {
            std::uint64_t n = fragment_of_record(plan, record);
            ASSERT_LT(n, fragments);
            ASSERT_FALSE(seen[n]) << fragments << " " << record;
            seen[n] = true;
            EXPECT_EQ(record_of_fragment(plan, n), record);
            in_place += n == record;
        }
        // Not the identity: records come in random order.
        if (fragments >= 1000) {
            EXPECT_LT(in_place, fragments / 100);
        }
    }
}

// Records made in blocks have the fragments they have one at a time, and
// the rounds' values made once give the order that mixes give.
TEST(ReadOrder, BlocksOfRecordsAreTheRecordsOneAtATime) {
    const genome g = make_genome(1, 1, 100000, 0.001, 0.1);
    for (std::uint64_t fragments : {1u, 5u, 33u, 1000u, 65537u}) {
        const read_plan plan = make_read_plan(g, 9, fragments, 100, false, 1, 300, 30);
        ASSERT_FALSE(plan.order_rounds.empty());
        read_plan mixed = plan;
        mixed.order_rounds.clear();
        for (std::uint64_t first = 0; first < fragments; first += 7) {
            const int count = static_cast<int>(std::min<std::uint64_t>(FRAGMENTS_AT_ONCE, fragments - first));
            std::uint64_t block[FRAGMENTS_AT_ONCE], mixed_block[FRAGMENTS_AT_ONCE];
            fragments_of_records(plan, first, count, block);
            fragments_of_records(mixed, first, count, mixed_block);
            for (int k = 0; k < count; ++k) {
                ASSERT_EQ(block[k], fragment_of_record(plan, first + k)) << first + k;
                ASSERT_EQ(block[k], mixed_block[k]) << first + k;
                ASSERT_EQ(record_of_fragment(mixed, block[k]), first + k);
            }
        }
    }
}

// The reverse complement of every length up to past two blocks of 64, ends
// and middles, against the letters reversed and swapped one by one.
TEST(Fragments, ReverseComplementsOfEveryLength) {
    std::mt19937 draw(17);
    for (std::uint64_t n = 0; n <= 300; ++n) {
        std::string letters;
        for (std::uint64_t i = 0; i < n; ++i) letters += "ACGT"[draw() % 4];
        std::string expected(letters.rbegin(), letters.rend());
        for (char& c : expected) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
        reverse_complement(letters.data(), n);
        ASSERT_EQ(letters, expected) << n;
    }
}

// Division by a divisor made once is the processor's, at the edges of 64 bits.
TEST(ReadOrder, DivisionMadeOnceIsDivision) {
    std::mt19937_64 draw(3);
    std::vector<std::uint64_t> divisors = {1, 2, 3, 7, 10, 255, 256, 257, 1000000007, (std::uint64_t{1} << 32) + 1,
                                           (std::uint64_t{1} << 63) - 1, std::uint64_t{1} << 63,
                                           (std::uint64_t{1} << 63) + 1, UINT64_MAX - 1, UINT64_MAX};
    for (int k = 0; k < 200; ++k) divisors.push_back(draw() >> (draw() % 64) | 1);
    for (std::uint64_t d : divisors) {
        const divisor by = make_divisor(d);
        for (std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1}, d - 1, d, d + 1, 2 * d - 1, 2 * d, UINT64_MAX - 1,
                                UINT64_MAX, UINT64_MAX - UINT64_MAX % d, UINT64_MAX - UINT64_MAX % d - 1})
            ASSERT_EQ(quotient(n, by), n / d) << n << " / " << d;
        for (int i = 0; i < 2000; ++i) {
            const std::uint64_t n = draw() >> (draw() % 64);
            ASSERT_EQ(quotient(n, by), n / d) << n << " / " << d;
        }
    }
}

// Fragments are numbered in the genome's order, group by group, lie within
// their chromosome, and have the insert size asked for.
TEST(Fragments, InTheGenomesOrderAndOfTheInsertSize) {
    const genome g = make_genome(2, 3, 200000, 0.001, 0.1);
    const std::uint64_t fragments = 30000;
    const read_plan plan = make_read_plan(g, 7, fragments, 150, true, 1, 400, 40);
    static fragment f;
    double sum = 0, squares = 0;
    std::uint64_t reverse = 0, second = 0, previous_group_last = 0, group_first = UINT64_MAX, group_last = 0;
    std::vector<std::uint64_t> per_chromosome(4);
    for (std::uint64_t n = 0; n < fragments; ++n) {
        make_fragment(plan, n, f);
        ASSERT_LE(f.end, g.length);
        ASSERT_LT(f.start, f.end);
        ++per_chromosome[f.origin.chromosome];
        const std::uint64_t place = (f.origin.chromosome - 1) * g.length + f.start;
        // Each group's fragments start after all of the group before.
        if (n % read_plan::GROUP == 0 && n > 0) {
            EXPECT_GE(group_first, previous_group_last) << n;
            previous_group_last = group_last;
            group_first = UINT64_MAX;
        }
        group_first = std::min(group_first, place);
        group_last = std::max(group_last, place);
        const double length = static_cast<double>(f.end - f.start);
        sum += length;
        squares += length * length;
        reverse += f.reverse;
        second += f.origin.which;
    }
    const double mean = sum / fragments, sd = std::sqrt(squares / fragments - mean * mean);
    EXPECT_NEAR(mean, 400, 2);
    EXPECT_NEAR(sd, 40, 2);
    EXPECT_NEAR(reverse / double(fragments), 0.5, 0.02);
    EXPECT_NEAR(second / double(fragments), 0.5, 0.02);
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(per_chromosome[c], fragments / 3.0, fragments * 0.01) << c;
}

// Every letter's quality lies from 2 to 41; they fall along the read; with an
// error rate of 0 no letter changes, and qualities keep their shape.
TEST(Qualities, FallAlongTheReadBetween2And41) {
    static quality_model model, error_free;
    const std::uint64_t n = 150;
    make_quality_model(model, 0.01, n);
    make_quality_model(error_free, 0, n);
    std::vector<double> first(n), changed(n);
    const int reads = 2000;
    for (int k = 0; k < reads; ++k) {
        // Up to 8 quality bytes past the read may be stored.
        std::string letters(n, 'A'), qualities(n + 8, '?'), same(n, 'C'), same_qualities(n + 8, '?');
        sequence_read(model, mix(k), letters.data(), qualities.data());
        sequence_read(error_free, mix(k), same.data(), same_qualities.data());
        EXPECT_EQ(same, std::string(n, 'C'));
        for (std::uint64_t i = 0; i < n; ++i) {
            ASSERT_GE(qualities[i], '!' + 2);
            ASSERT_LE(qualities[i], '!' + 41);
            ASSERT_NE(std::string("ACGT").find(letters[i]), std::string::npos);
            first[i] += qualities[i] - '!';
            changed[i] += letters[i] != 'A';
        }
    }
    // Qualities fall by 8 from the first letter to the last.
    EXPECT_NEAR(first[0] / reads - first[n - 1] / reads, 8, 0.5);
    double wrong = 0;
    for (double c : changed) wrong += c;
    EXPECT_NEAR(wrong / (reads * n), 0.01, 0.002);
    EXPECT_GT(changed[n - 1], changed[0]);
}

// Reads made many letters at a time have the qualities and wrong letters of
// reads made one letter at a time, at every length to past a few blocks and
// at error rates from none to the highest.
TEST(Qualities, ManyAtATimeAreOneByOne) {
    static quality_model model;
    std::mt19937 draw(3);
    for (double rate : {0.0, 0.00001, 0.001, 0.02, 0.2})
        for (std::uint64_t n = 1; n <= 70; ++n) {
            make_quality_model(model, rate, n);
            for (int k = 0; k < 40; ++k) {
                std::string letters(n, 'A');
                for (char& c : letters) c = "ACGT"[draw() % 4];
                std::string qualities(n + 8, '?'), same = letters, same_qualities = qualities;
                const std::uint64_t key = mix(draw());
                sequence_read(model, key, letters.data(), qualities.data());
                sequence_read_one_by_one(model, key, same.data(), same_qualities.data());
                ASSERT_EQ(letters, same) << rate << " " << n;
                ASSERT_EQ(qualities.substr(0, n), same_qualities.substr(0, n)) << rate << " " << n;
            }
        }
    make_quality_model(model, 0.01, 150);
    std::string letters(150, 'G'), qualities(158, '?'), same = letters, same_qualities = qualities;
    for (int k = 0; k < 2000; ++k) {
        sequence_read(model, mix(k), letters.data(), qualities.data());
        sequence_read_one_by_one(model, mix(k), same.data(), same_qualities.data());
        ASSERT_EQ(letters, same) << k;
        ASSERT_EQ(qualities.substr(0, 150), same_qualities.substr(0, 150)) << k;
    }
}

TEST(ReadsCommandLine, BadInputIsAUsageErrorWithALineNamingIt) {
    const std::string SHORT = "mockseqs: length: the sample's deletions leave a chromosome shorter than the reads";
    const struct {
        std::vector<std::string> arguments;
        std::string first_line;
    } cases[] = {
        {{"reads", "1", "1000", "10", "0"}, "mockseqs: read_length: not 1 to 100000: '0'"},
        {{"reads", "1", "1000000", "10", "100001"}, "mockseqs: read_length: not 1 to 100000: '100001'"},
        {{"--paired", "reads", "1", "299", "10", "150"}, "mockseqs: length: the chromosomes are shorter than the insert size"},
        {{"--mate", "1", "reads", "1", "299", "10", "150"}, "mockseqs: length: the chromosomes are shorter than the insert size"},
        {{"reads", "1", "149", "10", "150"}, "mockseqs: length: the chromosomes are shorter than the reads"},
        {{"--paired", "--insert-size", "149", "reads", "1", "1000", "10", "150"}, "mockseqs: --insert-size: below the read length"},
        {{"--mate", "3", "reads", "1", "1000", "10", "100"}, "mockseqs: --mate: not 1 or 2: '3'"},
        {{"--mate", "", "reads", "1", "1000", "10", "100"}, "mockseqs: --mate: not 1 or 2: ''"},
        {{"--mate", "01", "reads", "1", "1000", "10", "100"}, "mockseqs: --mate: not 1 or 2: '01'"},
        {{"--paired", "--mate", "1", "reads", "1", "1000", "10", "100"}, "mockseqs: --mate: not with --paired"},
        {{"--sample", "4294967296", "reads", "1", "1000", "10", "100"}, "mockseqs: --sample: not a whole number below 2^32: '4294967296'"},
        {{"--sample", "-1", "reads", "1", "1000", "10", "100"}, "mockseqs: --sample: not a whole number below 2^32: '-1'"},
        {{"--sample", "x", "reads", "1", "1000", "10", "100"}, "mockseqs: --sample: not a whole number below 2^32: 'x'"},
        {{"--error-rate", "0.3", "reads", "1", "1000", "10", "100"}, "mockseqs: --error-rate: not a decimal number from 0 to 0.2: '0.3'"},
        {{"--insert-sd", "", "reads", "1", "1000", "10", "100"}, "mockseqs: --insert-sd: not a whole number: ''"},
        {{"reads", "0", "1000", "10", "100"}, "mockseqs: chromosomes: no genome to draw reads from"},
        {{"reads", "2", "18446744073709551615", "10", "100"}, "mockseqs: length: the genome is longer than 2^64 - 1 letters"},
        {{"--paired", "fastq", "1", "1"}, "mockseqs: --paired: taken by the genome keywords only (reference, variants, reads, alignments)"},
        {{"reads", "1", "1000", "10"}, ""},
        {{"alignments", "1", "1000", "64100", "100"}, "mockseqs: reads: more than 64 fragments per letter of the genome to sort"},
        // Deletions leave one of sample 1's haplotypes shorter than the reads.
        {{"--genome-seed", "2", "--variant-rate", "0.05", "--indel-fraction", "1", "reads", "2", "100", "200", "100"}, SHORT},
        {{"--genome-seed", "3", "--variant-rate", "0.05", "--indel-fraction", "1", "--paired", "--insert-size", "100",
          "reads", "2", "100", "200", "100"}, SHORT},
        {{"--genome-seed", "4", "--variant-rate", "0.05", "--indel-fraction", "1", "alignments", "2", "100", "200", "100"}, SHORT},
        {{"--genome-seed", "3", "--variant-rate", "0.05", "--indel-fraction", "1", "--mate", "2", "--insert-size", "100",
          "--shard", "2/3", "alignments", "2", "100", "200", "100"}, SHORT},
        {{"--genome-seed", "12", "--variant-rate", "0.05", "--indel-fraction", "1", "--sample", "1", "reads", "2", "108", "1",
          "100"}, SHORT},
        {{"alignments", "1", "100", "6401", "100"}, "mockseqs: reads: more than 64 fragments per letter of the genome to sort"},
        {{"alignments", "1", "100", "6463", "100"}, "mockseqs: reads: more than 64 fragments per letter of the genome to sort"},
        {{"--paired", "--insert-size", "5000000", "--insert-sd", "0", "alignments", "1", "10000000", "8000000", "150"},
         "mockseqs: --insert-size: fragments of more than 1000000 letters to sort"},
        {{"--insert-size", "1000000", "--insert-sd", "1", "alignments", "1", "10000000", "10", "150"},
         "mockseqs: --insert-sd: fragments of more than 1000000 letters to sort"},
        {{"--insert-size", "50000", "--insert-sd", "0", "alignments", "1", "100000", "6400000", "150"},
         "mockseqs: reads: more than 100000 fragments start within the longest fragment and a read to sort"},
        // 1,862,765 fragments on 95,001 places, 5,100 letters: 100,000.005 of them.
        {{"--insert-size", "5000", "--insert-sd", "0", "alignments", "1", "100000", "1862765", "100"},
         "mockseqs: reads: more than 100000 fragments start within the longest fragment and a read to sort"},
        // All on one place: the longest is the chromosome.
        {{"--insert-size", "2000", "alignments", "2", "1600", "200001", "100"},
         "mockseqs: reads: more than 100000 fragments start within the longest fragment and a read to sort"},
        {{"--shard", "2/2", "alignments", "1", "1000", "10", "0"}, "mockseqs: read_length: not 1 to 100000: '0'"},
    };
    for (const auto& c : cases) {
        program_run run = run_program(c.arguments);
        std::string name;
        for (const auto& a : c.arguments) name += a + " ";
        EXPECT_EQ(run.status, 64) << name;
        EXPECT_EQ(run.err, (c.first_line.empty() ? "" : c.first_line + "\n") + GENOME_USAGE) << name;
        EXPECT_EQ(run.out, "") << name;
    }
    // No reads need no genome.
    EXPECT_EQ(run_program({"reads", "0", "0", "0", "100"}).status, 0);
    for (std::vector<std::string> none : {std::vector<std::string>{"alignments", "", "", "", "49"},
                                          {"--paired", "alignments", "0", "100", "0", "10"}}) {
        program_run run = run_program(none);
        EXPECT_EQ(run.status, 0) << none[1];
        EXPECT_EQ(run.err, "") << none[1];
        EXPECT_EQ(run.out.find("\nmockseqs"), std::string::npos) << none[1];
    }
    // The same shapes are made from the reference, from a haplotype that
    // holds the reads, or without deletions.
    for (std::vector<std::string> arguments : {
             std::vector<std::string>{"--indel-fraction", "1", "--sample", "0", "reads", "2", "100", "200", "100"},
             {"--indel-fraction", "1", "--genome-seed", "1", "reads", "2", "100", "200", "100"},
             {"--indel-fraction", "0", "--genome-seed", "2", "reads", "2", "100", "200", "100"},
             {"--indel-fraction", "1", "--genome-seed", "2", "reads", "2", "600", "200", "100"},
         }) {
        arguments.insert(arguments.begin(), {"--variant-rate", "0.05"});
        program_run run = run_program(arguments);
        EXPECT_EQ(run.status, 0) << arguments[3] << " " << arguments[5];
        EXPECT_EQ(lines_of(run.out).size(), 800u) << arguments[3] << " " << arguments[5];
    }
}

// A fragment takes time in proportion to its reads, not to its length: reads
// from fragments of billions of letters, or of the whole of a chromosome of
// 2^64 - 1 letters, are made at once, however dense or sparse the sites.
TEST(ReadsCommandLine, LongFragmentsTakeTheTimeOfTheirReads) {
    const std::string huge = "18446744073709551615";
    const struct {
        std::vector<std::string> arguments;
        std::size_t records;
    } cases[] = {
        {{"--insert-size", huge, "reads", "1", huge, "1", "150"}, 1},
        {{"--insert-size", huge, "--paired", "reads", "1", huge, "100", "150"}, 200},
        // alignments sorts fragments of 1,000,000 letters at most.
        {{"--insert-size", "999000", "--insert-sd", "0", "--variant-rate", "0.05", "--indel-fraction", "1", "--paired",
          "alignments", "1", huge, "100", "150"}, 200},
        {{"--insert-size", "1000000000", "reads", "1", "2000000000", "10", "150"}, 10},
        {{"--insert-size", "1000000000", "--insert-sd", "300000000", "--variant-rate", "0.05", "--paired", "reads", "2",
          "2000000000", "1000", "150"}, 2000},
        {{"--insert-size", "999000", "--insert-sd", "250", "--variant-rate", "0.0000001", "--mate", "2", "alignments", "3",
          "2000000000", "1000", "150"}, 2000},
    };
    for (const auto& c : cases) {
        program_run run = run_program(c.arguments, {.seconds = 20});
        std::string name;
        for (const auto& a : c.arguments) name += a + " ";
        ASSERT_EQ(run.status, 0) << name;
        std::vector<std::string> records;
        if (c.arguments[c.arguments.size() - 5] == "reads") {
            const auto lines = lines_of(run.out);
            for (std::size_t i = 1; i < lines.size(); i += 4) records.push_back(lines[i]);
        } else {
            for (const std::string& line : lines_of(run.out))
                if (line[0] != '@') records.push_back(split(line, '\t')[9]);
        }
        ASSERT_EQ(records.size(), c.records) << name;
        for (const std::string& letters : records) {
            EXPECT_EQ(letters.size(), 150u) << name;
            EXPECT_EQ(letters.find_first_not_of("ACGT"), std::string::npos) << name;
        }
    }
}

// Sorting bounds what it holds, and takes all up to the bounds: 64 fragments
// a letter, fragments of 1,000,000 letters, 100,000 fragments that start
// within the longest and a read of one another. The last part of each is
// written, to keep it short.
TEST(ReadsCommandLine, AlignmentsUpToTheBoundsOfSorting) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"alignments", "1", "100", "6400", "100"},
             {"--variant-rate", "0", "--paired", "--insert-size", "1000000", "--insert-sd", "0", "alignments", "1",
              "3000000", "100", "150"},
             {"--insert-size", "999996", "--insert-sd", "1", "alignments", "1", "2000000", "100", "150"},
             {"--insert-size", "5000000", "alignments", "3", "1000000", "10", "150"},
             {"--insert-size", "5000", "--insert-sd", "0", "alignments", "1", "100000", "1862764", "100"},
             {"--insert-size", "2000", "alignments", "2", "1600", "200000", "100"},
         }) {
        std::vector<std::string> command = {"--shard", "1000/1000"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        program_run run = run_program(command, {.where = standard_output::null_device});
        EXPECT_EQ(run.status, 0) << arguments[arguments.size() - 3];
        EXPECT_EQ(run.err, "") << arguments[arguments.size() - 3];
    }
}

std::vector<std::string> records_of(const std::string& fastq) {
    std::vector<std::string> records;
    auto lines = lines_of(fastq);
    for (std::size_t i = 0; i + 3 < lines.size(); i += 4)
        records.push_back(lines[i] + "\n" + lines[i + 1] + "\n" + lines[i + 2] + "\n" + lines[i + 3] + "\n");
    return records;
}

// --mate 1 and --mate 2 are the halves of --paired, record for record, and
// mate 1 is what a single-end run of the same seed writes but for the name.
TEST(ReadsCommandLine, MatesAreTheHalvesOfThePairs) {
    const std::vector<std::string> shape = {"reads", "2", "50000", "3000", "100"};
    auto with = [&](std::vector<std::string> options) {
        options.insert(options.end(), shape.begin(), shape.end());
        program_run run = run_program(options);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        return records_of(run.out);
    };
    const auto pairs = with({"--paired", "--genome-seed", "3", "--seed", "4"});
    const auto first = with({"--mate", "1", "--genome-seed", "3", "--seed", "4"});
    const auto second = with({"--mate=2", "--seed", "4", "--genome-seed", "3"});
    ASSERT_EQ(pairs.size(), 6000u);
    ASSERT_EQ(first.size(), 3000u);
    ASSERT_EQ(second.size(), 3000u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(pairs[2 * i], first[i]);
        EXPECT_EQ(pairs[2 * i + 1], second[i]);
        std::string name = first[i].substr(0, first[i].find('\n'));
        EXPECT_EQ(name, second[i].substr(0, second[i].find('\n')));
        EXPECT_EQ(name.rfind("@mockseqs" + std::to_string(i) + "_chr", 0), 0u) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), first.size());
    // Another seed is another read set of the same genome; the same seed the same.
    EXPECT_EQ(with({"--paired", "--genome-seed", "3", "--seed", "4"}), pairs);
    EXPECT_NE(with({"--paired", "--genome-seed", "3", "--seed", "5"}), pairs);
}

// The name carries the truth: the chromosome, the positions and the strand,
// with the prefix asked for; the letters, qualities and separator follow.
TEST(ReadsCommandLine, NamesAndRecords) {
    program_run run = run_program({"--name-prefix", "r:", "--paired", "reads", "3", "20000", "500", "80"});
    ASSERT_EQ(run.status, 0);
    auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 4 * 1000u);
    for (std::size_t i = 0; i < lines.size(); i += 4) {
        auto fields = split(lines[i].substr(1), '_');
        ASSERT_EQ(fields.size(), 5u) << lines[i];
        EXPECT_EQ(fields[0], "r:" + std::to_string(i / 8));
        EXPECT_TRUE(fields[1] == "chr1" || fields[1] == "chr2" || fields[1] == "chr3") << lines[i];
        std::uint64_t first = number(fields[2]), second = number(fields[3]);
        EXPECT_GE(first, 1u);
        EXPECT_LE(second + 79, 20000u);
        // Forward-reverse pairs: mate 2 lies to the right on the forward strand.
        if (fields[4] == "+") {
            EXPECT_LE(first, second) << lines[i];
        } else {
            EXPECT_EQ(fields[4], "-");
            EXPECT_GE(first, second) << lines[i];
        }
        EXPECT_EQ(lines[i + 1].size(), 80u);
        EXPECT_EQ(lines[i + 1].find_first_not_of("ACGT"), std::string::npos);
        EXPECT_EQ(lines[i + 2], "+");
        EXPECT_EQ(lines[i + 3].size(), 80u);
    }
}

// Names hold 254 characters at most, as SAM's QNAME does: a prefix of 200
// takes pairs with 15-digit numbers and positions, not one digit more.
TEST(ReadsCommandLine, NamesThatWouldPassSamsLimitAreAUsageError) {
    const std::string prefix(200, 'p');
    const std::string too_long = "mockseqs: --name-prefix: too long for these counts: read names would pass 254 characters, SAM's most\n";
    const std::string last = "18446744073709551615/18446744073709551615";
    for (std::string keyword : {"reads", "alignments"}) {
        program_run longest = run_program({"--name-prefix", prefix, "--paired", "--shard", last, keyword, "1",
                                           "100000000000000", "1000000000000000", "150"});
        ASSERT_EQ(longest.status, 0) << keyword << longest.err;
        // The last part holds the last read, whose number has 15 digits, its
        // positions up to 15.
        const std::string record = longest.out.substr(longest.out.find("\n" + prefix) + 1);
        const std::string name = keyword == "reads" ? longest.out.substr(1, longest.out.find('\n') - 1)
                                                    : record.substr(0, record.find('\t'));
        EXPECT_EQ(name.substr(0, 200), prefix) << keyword;
        if (keyword == "reads") {
            EXPECT_EQ(name.substr(200, 21), "999999999999999_chr1_");
        }
        EXPECT_GE(name.size(), 240u) << keyword;
        EXPECT_LE(name.size(), 254u) << keyword;
        const std::vector<std::vector<std::string>> refused = {
            {"--name-prefix", prefix, "--paired", keyword, "1", "100000000000000", "10000000000000000", "150"},
            {"--name-prefix", prefix, "--paired", keyword, "1", "1000000000000000", "1000000000000000", "150"},
            {"--name-prefix", prefix, "--paired", keyword, "1", "100000000000000000", "100000000000000000", "150"},
            {"--name-prefix", prefix, "--mate", "2", keyword, "1", "100000000000000000", "100000000000000000", "150"}};
        for (const auto& arguments : refused) {
            program_run run = run_program(arguments);
            EXPECT_EQ(run.status, 64) << keyword;
            EXPECT_EQ(run.err, too_long + GENOME_USAGE) << keyword;
            EXPECT_EQ(run.out, "");
        }
    }
}

}  // namespace

namespace {

// A depth stands for the reads whose letters are that many times the
// genome's, rounded up: pairs count both mates.
TEST(ReadsCommandLine, ADepthIsTheCountOfReadsThatCoverTheGenomeThatManyTimes) {
    const struct {
        std::vector<std::string> options;
        std::string depth;
        std::uint64_t reads;
    } cases[] = {
        {{}, "0.5x", (5 * 10007 + 1499) / 1500},
        {{"--paired"}, "3x", (3 * 10007 + 299) / 300},
        {{"--mate", "2"}, "3.00x", (3 * 10007 + 299) / 300},
        {{}, "30x", (30 * 10007 + 149) / 150},
        {{}, "15x", 15 * 10007 / 150 + 1},
        {{}, "0x", 0},
        {{}, ".000000000001x", 1},
    };
    for (std::string keyword : {"reads", "alignments"}) {
        for (const auto& c : cases) {
            std::vector<std::string> by_depth = c.options, by_count = c.options;
            by_depth.insert(by_depth.end(), {keyword, "1", "10007", c.depth, "150"});
            by_count.insert(by_count.end(), {keyword, "1", "10007", std::to_string(c.reads), "150"});
            // The program line says the command line as it came.
            auto without_program_line = [](std::string text) {
                const std::size_t at = text.find("@PG\t");
                return at == std::string::npos ? text : text.erase(at, text.find('\n', at) + 1 - at);
            };
            EXPECT_TRUE(without_program_line(output_of(by_depth)) == without_program_line(output_of(by_count)))
                << keyword << " " << c.depth;
        }
    }
    for (std::string bad : {"30X", "x", "1e1x", "-1x", " 1x", "1x ", "1..5x", "0.0000000000001x", "12345678901234567890x"}) {
        program_run run = run_program({"reads", "1", "10007", bad, "150"});
        EXPECT_EQ(run.status, 64) << bad;
        EXPECT_EQ(run.err, GENOME_USAGE) << bad;
    }
    program_run run = run_program({"reads", "4294967295", "4294967296", "9999999999999999999x", "150"});
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err, "mockseqs: reads: the depth is more than 2^64 - 1 reads\n" + GENOME_USAGE);
}

// The parts of --shard I/N, concatenated, are the whole, byte for byte.
TEST(Shards, ConcatenatedAreTheWhole) {
    for (std::string keyword : {"reads", "alignments"}) {
        for (std::vector<std::string> options : {std::vector<std::string>{}, {"--paired"}, {"--mate", "2", "--sample", "0"}}) {
            std::vector<std::string> whole_command = options;
            whole_command.insert(whole_command.end(), {"--variant-rate", "0.01", keyword, "2", "60000", "4000", "90"});
            const std::string whole = output_of(whole_command);
            ASSERT_FALSE(whole.empty());
            for (int shards : {1, 3, 7}) {
                EXPECT_EQ(joined_shards(whole_command, shards), whole) << keyword << " " << shards << " " << options.size();
            }
        }
    }
    // More shards than reads: the extra ones are empty, but for the header.
    EXPECT_EQ(output_of({"--shard", "5/9", "reads", "1", "1000", "3", "10"}), "");
}

// However many groups of fragments start at one place, and however far
// deletions make a fragment reach, every record is in one part, once.
TEST(Shards, EveryRecordInOnePart) {
    const struct {
        std::vector<std::string> arguments;
        std::size_t records;
        std::vector<int> shards;
    } cases[] = {
        // Small chromosomes at high depth: many groups start at one place.
        {{"alignments", "1", "500", "25000", "100"}, 25000, {2, 3, 4, 7}},
        {{"alignments", "1", "100", "3000", "100"}, 3000, {2, 3, 7, 1000}},
        {{"--paired", "alignments", "1", "500", "25000", "100"}, 50000, {2, 4, 7}},
        {{"alignments", "10", "500", "300000", "150"}, 300000, {7, 30}},
        {{"--paired", "--insert-size", "500", "--insert-sd", "0", "alignments", "20", "500", "20000", "150"}, 40000, {3, 100}},
        // Reads of a letter, that deletions make reach 10 letters past their fragment.
        {{"--genome-seed", "1", "--variant-rate", "0.05", "--indel-fraction", "1", "--insert-size", "1", "--insert-sd", "0",
          "alignments", "1", "2000", "128000", "1"},
         128000,
         {100}},
        // Ordinary shapes, and long inserts that reach many groups back.
        {{"--paired", "--variant-rate", "0.01", "alignments", "3", "100000", "30000", "100"}, 60000, {2, 4}},
        {{"--paired", "--insert-size", "20000", "--insert-sd", "2000", "alignments", "2", "100000", "3000", "100"}, 6000, {3, 7}},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const auto& a : c.arguments) name += a + " ";
        const std::string whole = output_of(c.arguments);
        std::size_t records = 0;
        for (const std::string& line : lines_of(whole)) records += line[0] != '@';
        EXPECT_EQ(records, c.records) << name;
        for (int shards : c.shards) {
            std::string joined;
            for (int shard = 1; shard <= shards; ++shard) {
                std::vector<std::string> command = c.arguments;
                command.insert(command.begin(), {"--shard", std::to_string(shard) + "/" + std::to_string(shards)});
                joined += output_of(command);
            }
            EXPECT_TRUE(joined == whole) << name << "in " << shards;
        }
    }
}

TEST(Shards, OnlyIOverNWithIFrom1ToN) {
    for (std::string value : {"0/3", "4/3", "3", "1/0", "/3", "1/", "x/3", "1/3x", " 1/3", "+1/3", "1/18446744073709551616",
                              "99999999999999999999/99999999999999999999"}) {
        program_run run = run_program({"--shard", value, "reads", "1", "1000", "10", "100"});
        EXPECT_EQ(run.status, 64) << value;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "mockseqs: --shard: not I/N with 1 <= I <= N: '" + value + "'");
        EXPECT_EQ(run.out, "");
    }
    // Any I/N with N below 2^64: the first part of as many as that holds none
    // of ten reads, the last the last of them.
    const std::string whole = output_of({"reads", "1", "1000", "10", "100"});
    EXPECT_EQ(output_of({"--shard", "1/18446744073709551615", "reads", "1", "1000", "10", "100"}), "");
    EXPECT_EQ(output_of({"--shard", "18446744073709551615/18446744073709551615", "reads", "1", "1000", "10", "100"}),
              whole.substr(whole.find("\n@mockseqs9_") + 1));
    // reference and variants take it and write what they write without it.
    EXPECT_EQ(output_of({"--shard", "2/3", "reference", "2", "1000"}), output_of({"reference", "2", "1000"}));
}

// The header names the sample as the truth VCF does; the records come sorted
// by coordinate with flags that say what the truth is.
TEST(Alignments, SortedWithTheTruthInTheirFields) {
    const std::string sam = output_of({"--sample", "2", "--name-prefix", "run7", "--paired", "--indel-fraction", "0.5",
                                       "--variant-rate", "0.02", "alignments", "2", "30000", "2000", "100"});
    auto lines = lines_of(sam);
    ASSERT_GE(lines.size(), 4u + 4000u);
    EXPECT_EQ(lines[0], "@HD\tVN:1.6\tSO:coordinate");
    EXPECT_EQ(lines[1], "@SQ\tSN:chr1\tLN:30000");
    EXPECT_EQ(lines[2], "@SQ\tSN:chr2\tLN:30000");
    EXPECT_EQ(lines[3], "@RG\tID:run7\tSM:sample2\tPL:ILLUMINA");
    EXPECT_EQ(lines[4].rfind("@PG\tID:mockseqs\tPN:mockseqs\tVN:" MOCKSEQS_VERSION "\tCL:", 0), 0u);
    std::string previous_chromosome;
    std::uint64_t previous_position = 0, first_mates = 0;
    bool soft_clips = false, deletions = false, insertions = false;
    for (std::size_t i = 5; i < lines.size(); ++i) {
        auto f = split(lines[i], '\t');
        ASSERT_EQ(f.size(), 14u) << lines[i];
        const unsigned flag = static_cast<unsigned>(number(f[1]));
        const std::uint64_t position = number(f[3]);
        if (f[2] == previous_chromosome) {
            EXPECT_GE(position, previous_position) << lines[i];
        } else {
            EXPECT_GT(f[2], previous_chromosome);
        }
        previous_chromosome = f[2];
        previous_position = position;
        EXPECT_EQ(flag & 0x3, 0x3u);
        EXPECT_NE((flag & 0x40) != 0, (flag & 0x80) != 0);
        first_mates += (flag & 0x40) != 0;
        // Forward-reverse: the mates lie on different strands.
        EXPECT_NE((flag & 0x10) != 0, (flag & 0x20) != 0) << lines[i];
        EXPECT_EQ(f[4], "60");
        EXPECT_EQ(f[6], "=");
        auto name = split(f[0], '_');
        EXPECT_EQ(name[1], f[2]);
        EXPECT_EQ(std::to_string(position), (flag & 0x40) ? name[2] : name[3]);
        EXPECT_EQ(f[7], (flag & 0x40) ? name[3] : name[2]);
        EXPECT_EQ((flag & 0x40) ? (flag & 0x10) != 0 : (flag & 0x20) != 0, name[4] == "-");
        EXPECT_EQ(f[9].size(), 100u);
        EXPECT_EQ(f[10].size(), 100u);
        EXPECT_EQ(f[13], "RG:Z:run7");
        soft_clips |= f[5].find('S') != std::string::npos;
        deletions |= f[5].find('D') != std::string::npos;
        insertions |= f[5].find('I') != std::string::npos;
    }
    EXPECT_EQ(first_mates, 2000u);
    EXPECT_TRUE(deletions && insertions && soft_clips);
    // --mate 1 and --mate 2 mean --paired here.
    const std::vector<std::string> shape = {"alignments", "2", "30000", "500", "100"};
    auto with = [&](std::string option, std::string value) {
        std::vector<std::string> command = {option};
        if (!value.empty()) command.push_back(value);
        command.insert(command.end(), shape.begin(), shape.end());
        std::string out = output_of(command);
        return out.substr(out.find("\nmockseqs"));
    };
    EXPECT_EQ(with("--mate", "1"), with("--paired", ""));
    EXPECT_EQ(with("--mate", "2"), with("--paired", ""));
}

}  // namespace

namespace {

// Reads shorter than an insertion still have a letter on the reference: a
// fragment ends with one, never within an insertion.
TEST(Alignments, EveryReadHasALetterOnTheReference) {
    const std::string sam = output_of({"--variant-rate", "0.05", "--indel-fraction", "1", "--paired", "--insert-size", "20",
                                       "--insert-sd", "5", "alignments", "1", "100000", "30000", "2"});
    std::size_t records = 0;
    for (const std::string& line : lines_of(sam)) {
        if (line[0] == '@') continue;
        auto f = split(line, '\t');
        ++records;
        EXPECT_GE(number(f[3]), 1u) << line;
        EXPECT_NE(f[5].find('M'), std::string::npos) << line;
    }
    EXPECT_EQ(records, 60000u);
}

}  // namespace
